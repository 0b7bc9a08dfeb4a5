#pragma once
// A command that replaces the whole picture (restoration, colorization) as one undo step of its
// own. Made before the bake: the state the user left is recorded first, and while the job runs no
// snapshot is taken (a queued one would catch the baked picture before its replacement). commit()
// records the result once the document holds it; without it, recording is simply back on.

class Engine;

class PictureReplaceStep {
public:
    explicit PictureReplaceStep(Engine *engine);
    ~PictureReplaceStep();
    PictureReplaceStep(const PictureReplaceStep &) = delete;
    PictureReplaceStep &operator=(const PictureReplaceStep &) = delete;

    void commit();

private:
    void resume();

    Engine *m_engine;
    bool m_wasEnabled;
    bool m_paused = true;
};
