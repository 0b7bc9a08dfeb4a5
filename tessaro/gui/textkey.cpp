#include "textkey.h"

#include "engine.h"

QString textKey(const QString &text)
{
    return Engine::pathKey(text);
}
