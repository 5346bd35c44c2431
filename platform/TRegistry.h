#pragma once
#include "platform/TRegFile.h"

#include <QString>
#include <stdexcept>
#include <string>

// A failed read: the value is missing or has another type than asked for.
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The per-user settings store with registry semantics: one open key at a time,
// typed values (a dword is not a double), reads that raise on a type mismatch.
//
// The whole store is one text file (TRegFile). Writes are collected and committed by
// CloseKey (or the destructor): under a lock file the current file is read again, the
// written values are applied to it, and the result replaces the file atomically, so
// values and keys this program never touched survive, and two programs never leave a
// torn file. Lines the parser cannot understand are written back as they stood. A
// file that is not a registry export at all is kept as a backup before it is
// replaced ("<file>.<UTC time>.bak"; the ten newest backups are kept).
class TRegistry {
public:
    explicit TRegistry(QString fileName = DefaultFileName());
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // $XDG_CONFIG_HOME/Orvan/Zr8.reg, by default ~/.config/Orvan/Zr8.reg.
    static QString DefaultFileName();

    // Key paths are relative to the current user's root: "\Software\Orvan\Zr8".
    bool OpenKeyReadOnly(const std::string& key);
    // Opens the key for reading and writing; with canCreate a missing key is
    // created when the changes are committed. False when the store is not writable.
    bool OpenKey(const std::string& key, bool canCreate);
    // Commits pending writes; false when they could not be saved.
    bool CloseKey();
    bool KeyExists(const std::string& key) const;

    bool ValueExists(const std::string& name) const;
    // The names of the open key's values, in file order (lines the parser could
    // not understand are not values).
    std::vector<std::string> GetValueNames() const;
    int32_t ReadInteger(const std::string& name) const;
    double ReadFloat(const std::string& name) const;
    void WriteInteger(const std::string& name, int32_t value);
    void WriteFloat(const std::string& name, double value);

    // The next write over the file first keeps it as a backup: for a caller whose
    // reading stopped early, so the values it could not read are not lost.
    void BackUpOnNextWrite() { fBackUpOnWrite = true; }

    const QString& FileName() const { return fFileName; }

private:
    static std::string FullPath(const std::string& key);
    TRegFile Load() const;
    const TRegValue& Value(const std::string& name) const;
    void Write(TRegValue value);
    bool Commit();

    QString fFileName;
    TRegFile fFile;
    std::string fKey;
    bool fOpen = false;
    bool fWritable = false;
    bool fBackUpOnWrite = false;
    std::vector<TRegValue> fPending;
};
