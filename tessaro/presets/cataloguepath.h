#pragma once
// Picture and table names read from effect and state files.
//
// Such a name is only ever opened for reading. An absolute name (a file the user chose) is taken as
// it is; a relative name always lies inside its catalogue folder ("lut", "cliparts", ...) so a
// damaged or hostile file cannot point the reader anywhere else.

#include <QString>

namespace CataloguePath {

// The path to open for `name` read from a file: empty for an empty name; an absolute name
// unchanged; a relative name cleaned and placed under `folder` ("lut/a.cube.bin" and
// "a.cube.bin" both give "lut/a.cube.bin"). A relative name that climbs out of the folder gives
// an empty string.
QString resolve(const QString &name, const QString &folder);

} // namespace CataloguePath
