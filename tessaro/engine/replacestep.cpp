#include "engine/replacestep.h"

#include "engine/engine.h"

PictureReplaceStep::PictureReplaceStep(Engine *engine)
    : m_engine(engine)
    , m_wasEnabled(engine->historyEnabled)
{
    // An edit still waiting for its queued snapshot becomes its own step, so one undo after the
    // replacement goes back to exactly what the user saw.
    m_engine->addToHistory();
    m_engine->historyEnabled = false;
}

PictureReplaceStep::~PictureReplaceStep()
{
    resume();
}

void PictureReplaceStep::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_engine->discardQueueHistory();
    m_engine->historyEnabled = m_wasEnabled;
}

void PictureReplaceStep::commit()
{
    resume();
    m_engine->addToHistory();
}
