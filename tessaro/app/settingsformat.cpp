#include "app/settingsformat.h"

#include "app/initext.h"
#include "app/logcolors.h"
#include "app/settingsguard.h"
#include "app/wholefile.h"

#include <QDebug>
#include <QFileDevice>

namespace SettingsFormat {

bool read(QIODevice &device, QSettings::SettingsMap &map)
{
    // What the check at start drops never reaches the decoding, also from a file it could not
    // rewrite; one too large to be the programs' own (and not set aside) reads as empty.
    if (device.size() > SettingsGuard::MaxFileBytes)
        return true;
    // Lines it cannot make sense of are passed over, as the native format does, which reports no
    // error for them either (an error would be the file's status from then on).
    IniText::read(SettingsGuard::filter(device.readAll()).bytes, map);
    return true;
}

bool write(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray text = IniText::write(map);
    QString error;
    if (device.write(text) != text.size() || !WholeFile::flushed(device, &error)) {
        if (error.isEmpty())
            error = device.errorString();
        const auto *file = qobject_cast<QFileDevice *>(&device);
        qWarning().noquote() << LogColor::Warning << "settings" << (file ? file->fileName() : QString())
                             << "not written, the old file stays:" << error;
        return false;
    }
    return true;
}

QSettings::Format format()
{
    // Same extension as the native format on this system: the same files.
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), &SettingsFormat::read, &SettingsFormat::write,
                                  Qt::CaseSensitive);
    return registered;
}

void makeDefault()
{
    QSettings::setDefaultFormat(format());
}

std::unique_ptr<QSettings> open(const QString &organization, const QString &application)
{
    return std::make_unique<QSettings>(format(), QSettings::UserScope, organization, application);
}

} // namespace SettingsFormat
