/*
 * Keeps values in the application settings under a key computed from a text, with reading and
 * writing both going through textKey so that they agree.
 */
#include "gui/textkey.h"

#include "app/pathkey.h"

#include <QSettings>
#include <QVariant>

QString textKey(const QString &text)
{
    return pathKey(text);
}

bool rememberedValue(const char *group, const QString &text, QVariant *value)
{
    // The default constructor finds the store through QCoreApplication's organization and
    // application names, so these must be set before the first call.
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(group));
    const QString key = textKey(text);
    const bool present = settings.contains(key);
    if (present)
        *value = settings.value(key);
    settings.endGroup();
    return present;
}

void rememberValue(const char *group, const QString &text, const QVariant &value)
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(group));
    settings.setValue(textKey(text), value);
    settings.endGroup();
}
