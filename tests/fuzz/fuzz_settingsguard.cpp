// The settings files' check: whatever it lets through, the toolkit reads within the budget of a
// settings file, and checking its result again drops nothing more.
#include <QByteArray>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "app/settingsguard.h"

namespace {

void readWhole(const QByteArray &bytes)
{
    static QTemporaryDir dir;
    static int run = 0;
    // A new name every time: the toolkit keeps files it read by name.
    const QString path = dir.filePath(QString::number(run++) + QStringLiteral(".conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(bytes);
    }
    {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString &key : settings.allKeys())
            settings.value(key);
    }
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(SettingsGuard::MaxFileBytes))
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const SettingsGuard::Result result = SettingsGuard::filter(input);
    if (result.bytes.size() > input.size())
        __builtin_trap();
    if (!SettingsGuard::filter(result.bytes).dropped.isEmpty())
        __builtin_trap();
    readWhole(result.bytes);
    return 0;
}
