#pragma once
// Process-wide services beside the engine: the interface language, the localised pictures of the
// resource bundle, the file manager and the open-with entry of the desktop.

#include <QString>
#include <QStringList>

class QDBusConnection;

// The interface language code of this build: "ru".
QString uiLanguage();
// Replaces the language code (a build for another language; tests of the per-language pictures).
void setUiLanguage(const QString &code);
// "://resources/locale/" followed by the language code and "/" when that folder exists in the
// resource bundle, else "://resources/locale/" alone.
QString localeResourcePath();

// Shows the path in the desktop's file manager without waiting for it: a file selected in its
// folder, a folder opened on its contents. Without a file manager on the session bus the folder
// is opened through the desktop's URL handler.
void showInExplorer(const QString &path);
// The same over the given bus connection.
void showInExplorer(const QString &path, const QDBusConnection &bus);

// The open-with entry ("tessaro.desktop") for the executable, the MIME types it opens and its
// icon (none when empty). The Exec line quotes the executable as the Desktop Entry rules ask.
QString desktopEntryText(const QString &executable, const QStringList &mimeTypes,
                         const QString &iconPath);
// The image MIME types of the extensions, in order, each once; extensions the MIME database does
// not know, and the types of other kinds of file sharing an extension, add nothing.
QStringList mimeTypesForExtensions(const QStringList &extensions);
