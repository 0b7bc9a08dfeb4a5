#pragma once
// Background loader of an effects catalogue (the effects, or the RAW presets): lists the effect
// files, announces every item with a placeholder, then reports each finished item with its
// rendered preview.

#include <QString>
#include <QStringList>

#include "loaders/catalogueloader.h"

namespace CataloguePreview {
class Workers;
}

// The category key of the user's own effects.
extern const QString MyEffectsKey;

class EffectsLoader : public CatalogueLoader {
    Q_OBJECT
public:
    EffectsLoader();
    // A run still going is stopped and awaited: it reads the members freed here.
    ~EffectsLoader() override;

    // The application's data folder with its closing slash; the user's own effects live in its
    // subfolder of `folder`'s name. Empty: none.
    QString dataFolder;

    // The user's folder of this catalogue ("<data folder>/<folder>/"); empty: none.
    QString userFolder() const;

    // Paths and category keys of the catalogue in loading order: categories by key, the n-th
    // file of every category before the (n+1)-th of any.
    static void listFiles(const QString &folder, const QString &userFolder, QStringList &paths,
                          QStringList &categories);

signals:
    void effectLoaded(Effect effect);

protected:
    void run() override;

private:
    void loadEffectFile(const QString &path, const QString &category,
                        CataloguePreview::Workers &workers);
};
