#pragma once
// Background loader of the LUT catalogue with previews of the photo through each table, and the
// converter of the catalogue's Cube files into binary tables. The current edit state is the base
// preset, each table laid over it in turn; the second preset stays at its defaults (the automatic
// improvement takes its old values from it). The items are emptied when a run starts and when
// the owner releases the loader.

#include <QString>
#include <QStringList>

#include "loaders/catalogueloader.h"

class LutLoader : public CatalogueLoader {
    Q_OBJECT
public:
    LutLoader();
    // A run still going is stopped and awaited: it reads the members freed here.
    ~LutLoader() override;

    // The "*.cube.bin" names of `folder` in display order: natural order, the names listed in
    // its "order.dat" (exact lines) first.
    static QStringList catalogueNames(const QString &folder);
    // The shown name of a catalogue file: the base name before the first full stop.
    static QString displayName(const QString &fileName);
    // Converts every "*.cube" of "lut/" into a ".cube.bin" beside it.
    static void convert();

signals:
    void lutLoaded(Effect effect);
    void refresh();

protected:
    void run() override;
};
