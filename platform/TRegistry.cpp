#include "platform/TRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstring>

namespace {
constexpr const char* Root = "HKEY_CURRENT_USER";
// Far beyond any settings file; a bigger one is not read (nor held in memory)
// but treated as unreadable, never read in part.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

enum TReadResult { rrMissing, rrRead, rrUnreadable };

constexpr int KeptBackups = 10;

// The whole text of the file. rrUnreadable: it exists but cannot be read whole
// (no permission, not a regular file, too big).
TReadResult ReadAll(const QString& fileName, std::string& text) {
    text.clear();
    QFile f(fileName);
    if (!f.exists()) return rrMissing;
    // A folder or a fifo (which would block the open) is never read.
    if (!QFileInfo(fileName).isFile()) return rrUnreadable;
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) return rrUnreadable;
    const QByteArray data = f.read(MaxFileSize + 1);
    if (data.size() > MaxFileSize || f.error() != QFileDevice::NoError) return rrUnreadable;
    text = data.toStdString();
    return rrRead;
}
// "<file>.<UTC time>.bak": names sort by the time they were made.
QString BackupName(const QString& fileName, const QDateTime& time) {
    return fileName + time.toUTC().toString(".yyyyMMdd-HHmmss.zzz") + ".bak";
}

// Copies the file to a backup of its own (never over an earlier one) and removes
// all but the newest KeptBackups of them.
bool BackUp(const QString& fileName) {
    if (!QFileInfo(fileName).isFile()) return false;
    QDateTime time = QDateTime::currentDateTimeUtc();
    while (QFile::exists(BackupName(fileName, time)))
        time = time.addMSecs(1);
    if (!QFile::copy(fileName, BackupName(fileName, time))) return false;

    const QFileInfo info(fileName);
    const QRegularExpression pattern("^" + QRegularExpression::escape(info.fileName()) +
                                     R"(\.\d{8}-\d{6}\.\d{3}\.bak$)");
    QStringList backups;
    for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files, QDir::Name))
        if (pattern.match(name).hasMatch()) backups << name;
    for (qsizetype i = 0; i + KeptBackups < backups.size(); ++i)
        QFile::remove(info.absolutePath() + "/" + backups[i]);
    return true;
}
} // namespace

TRegistry::TRegistry(QString fileName) : fFileName(std::move(fileName)) {}

TRegistry::~TRegistry() {
    CloseKey();
}

QString TRegistry::DefaultFileName() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + "/Orvan/Zr8.reg";
}

std::string TRegistry::FullPath(const std::string& key) {
    std::string k = key;
    while (!k.empty() && k.front() == '\\')
        k.erase(0, 1);
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    return k.empty() ? Root : std::string(Root) + "\\" + k;
}

TRegFile TRegistry::Load() const {
    std::string text;
    if (ReadAll(fFileName, text) != rrRead) return TRegFile{};
    auto parsed = TRegFile::Parse(text);
    return parsed ? *parsed : TRegFile{};
}

bool TRegistry::KeyExists(const std::string& key) const {
    return Load().FindKey(FullPath(key)) != nullptr;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key) {
    CloseKey();
    fFile = Load();
    if (!fFile.FindKey(FullPath(key))) return false;
    fKey = FullPath(key);
    fOpen = true;
    fWritable = false;
    return true;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    CloseKey();
    fFile = Load();
    if (!fFile.FindKey(FullPath(key)) && !canCreate) return false;
    QFileInfo info(fFileName);
    if (!QDir().mkpath(info.absolutePath())) return false;
    if (!QFileInfo(info.absolutePath()).isWritable()) return false;
    fKey = FullPath(key);
    fOpen = true;
    fWritable = true;
    if (canCreate && !fFile.FindKey(fKey)) {
        fFile.AddKey(fKey);
        // Creating the key is a change of its own, even with no value written;
        // when it cannot be saved the key is not open.
        if (!Commit()) {
            CloseKey();
            return false;
        }
    }
    return true;
}

bool TRegistry::CloseKey() {
    bool ok = fPending.empty() || Commit();
    fOpen = false;
    fWritable = false;
    fKey.clear();
    fPending.clear();
    return ok;
}

bool TRegistry::ValueExists(const std::string& name) const {
    if (!fOpen) return false;
    const TRegKey* key = fFile.FindKey(fKey);
    return key && key->Find(name);
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    const TRegKey* key = fOpen ? fFile.FindKey(fKey) : nullptr;
    if (key)
        for (const TRegValue& v : key->values)
            if (v.kind != TRegValue::rkKept) names.push_back(v.name);
    return names;
}

const TRegValue& TRegistry::Value(const std::string& name) const {
    const TRegKey* key = fOpen ? fFile.FindKey(fKey) : nullptr;
    const TRegValue* v = key ? key->Find(name) : nullptr;
    if (!v) throw ERegistryException("Value '" + name + "' does not exist");
    return *v;
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    const TRegValue& v = Value(name);
    if (v.kind != TRegValue::rkDword)
        throw ERegistryException("Invalid data type for '" + name + "'");
    return static_cast<int32_t>(v.dword);
}

double TRegistry::ReadFloat(const std::string& name) const {
    const TRegValue& v = Value(name);
    if (v.kind != TRegValue::rkBinary || v.binary.size() != sizeof(double))
        throw ERegistryException("Invalid data type for '" + name + "'");
    // Little-endian IEEE 754, byte by byte so the host order does not matter.
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | v.binary[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
    TRegValue v;
    v.name = name;
    v.kind = TRegValue::rkDword;
    v.dword = static_cast<uint32_t>(value);
    Write(std::move(v));
}

void TRegistry::WriteFloat(const std::string& name, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    TRegValue v;
    v.name = name;
    v.kind = TRegValue::rkBinary;
    for (int i = 0; i < 8; ++i)
        v.binary.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    Write(std::move(v));
}

void TRegistry::Write(TRegValue value) {
    if (!fOpen || !fWritable)
        throw ERegistryException("Failed to set data for '" + value.name + "'");
    fFile.AddKey(fKey).Set(value);
    fPending.push_back(std::move(value));
}

bool TRegistry::Commit() {
    QLockFile lock(fFileName + ".lock");
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) return false;

    // Apply our writes to what is on disk now: another program may have written since.
    std::string text;
    const TReadResult read = ReadAll(fFileName, text);
    auto parsed = read == rrRead ? TRegFile::Parse(text) : std::nullopt;
    // A file that is no registry export at all (or cannot be read whole), or one
    // whose values the caller could not all read, is kept as a backup before it is
    // replaced; when even that fails nothing is written. Lines the parser skipped
    // are written back as they stood and need no backup.
    const bool setAside = !parsed && (read == rrUnreadable || !text.empty());
    if ((setAside || (fBackUpOnWrite && read != rrMissing)) && !BackUp(fFileName)) return false;
    TRegFile file = parsed ? *parsed : TRegFile{};
    TRegKey& key = file.AddKey(fKey);
    for (const auto& v : fPending)
        key.Set(v);

    QSaveFile out(fFileName);
    if (!out.open(QIODevice::WriteOnly)) return false;
    std::string data = file.Serialize();
    out.write(data.data(), static_cast<qint64>(data.size()));
    if (!out.commit()) return false;
    fFile = std::move(file);
    fPending.clear();
    fBackUpOnWrite = false;
    return true;
}
