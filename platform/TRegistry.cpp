#include "platform/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <cstring>

namespace {
constexpr const char* Root = "HKEY_CURRENT_USER";
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

std::string ReadAll(const QString& fileName, bool* exists) {
    QFile f(fileName);
    *exists = f.exists();
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(MaxFileSize).toStdString();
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
    bool exists = false;
    auto parsed = TRegFile::Parse(ReadAll(fFileName, &exists));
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
        // Creating the key is a change of its own, even with no value written.
        return Commit();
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
    TRegKey& key = fFile.AddKey(fKey);
    if (TRegValue* old = key.Find(value.name))
        *old = value;
    else
        key.values.push_back(value);
    fPending.push_back(std::move(value));
}

bool TRegistry::Commit() {
    QLockFile lock(fFileName + ".lock");
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) return false;

    // Apply our writes to what is on disk now: another program may have written since.
    bool exists = false;
    std::string text = ReadAll(fFileName, &exists);
    auto parsed = TRegFile::Parse(text);
    if (!parsed && exists && !text.empty()) {
        QString bak = fFileName + ".bak";
        QFile::remove(bak);
        if (!QFile::copy(fFileName, bak)) return false;
    }
    TRegFile file = parsed ? *parsed : TRegFile{};
    TRegKey& key = file.AddKey(fKey);
    for (const auto& v : fPending) {
        if (TRegValue* old = key.Find(v.name))
            *old = v;
        else
            key.values.push_back(v);
    }

    QSaveFile out(fFileName);
    if (!out.open(QIODevice::WriteOnly)) return false;
    std::string data = file.Serialize();
    out.write(data.data(), static_cast<qint64>(data.size()));
    if (!out.commit()) return false;
    fFile = std::move(file);
    fPending.clear();
    return true;
}
