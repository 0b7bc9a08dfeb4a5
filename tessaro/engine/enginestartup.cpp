// Start-up services of the engine: fonts, translations, file associations, the first catalogue
// loaders.
#include "engine/engine.h"

#include "loaders/labelpresetloader.h"
#include "loaders/tonetexturesloader.h"

QString uiLanguage() { return QStringLiteral("ru"); }

// STAND-IN, to be completed with the application services: no fonts are added yet.
void Engine::loadFonts() {}

// STAND-IN, to be completed with the application services: no translators are installed yet.
void Engine::loadTranslators() {}

// STAND-IN, to be completed with the application services: nothing is registered yet.
void Engine::registerFileAssociations() {}

// STAND-IN, to be completed with the batch processing launcher.
void Engine::processBatch() {}

void Engine::startLabelPresetLoader()
{
    if (!m_labelWidget || !m_labelPresetLoader)
        return;
    m_labelPresetLoader->start(QThread::InheritPriority);
}

void Engine::startStickersLoader()
{
    if (!m_labelWidget || !m_stickersLoader)
        return;
    m_stickersLoader->folder = QStringLiteral("stickers/");
    m_stickersLoader->fitInTile = true;
    m_stickersLoader->start(QThread::InheritPriority);
}

void Engine::prepareClipartsLoader()
{
    if (!m_clipartWidget || !m_clipartsLoader)
        return;
    m_clipartsLoader->folder = QStringLiteral("cliparts/");
    m_clipartsLoader->thumbnailSize = 144;
    m_clipartsLoader->fitInTile = true;
}
