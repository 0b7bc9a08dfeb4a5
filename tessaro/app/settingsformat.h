#pragma once
// The settings format of both programs: the toolkit's own INI text, in the same files
// ("Tessaro.conf" ...), but written whole or not at all. The toolkit's native format commits its
// new file even when the last bytes could not be written (a full disk), leaving the user's
// settings empty; this one reports the failed write, and the toolkit then keeps the old file.
// It reads through the settings check (SettingsGuard::filter): what that drops is never decoded.

#include <QSettings>
#include <memory>

namespace SettingsFormat {

// The registered format (registered on first use).
QSettings::Format format();
// Makes it the format of every QSettings made without one. Call at start-up, before any
// QSettings exists.
void makeDefault();
// The settings of `organization`/`application` in this format (the constructor with names alone
// would take the native one).
std::unique_ptr<QSettings> open(const QString &organization, const QString &application);

// The format's reader and writer, as the toolkit calls them.
bool read(QIODevice &device, QSettings::SettingsMap &map);
bool write(QIODevice &device, const QSettings::SettingsMap &map);

} // namespace SettingsFormat
