// ZRNamedImage: the bundle's image of a given name.
//
// The images lie in the main bundle's Resources folder, as ZvBundle finds it
// (so a bundle moved for tests or tools is seen here too). A name with a file
// extension is looked up as it stands; a name without one is tried with the
// usual image extensions (png, tiff, tif, jpg, jpeg, gif, bmp, xpm) in that
// order. A name is a plain file name (IsPlainName): one that is empty,
// contains "/" or a control character or begins with "." finds nothing.
//
// Pictures for high-density screens: on a screen with more than one device
// pixel per unit, a picture "name@2x.ext" beside "name.ext" is read in its
// place and marked with device pixel ratio 2, so it is shown at the size of
// the plain picture with twice its detail.
#pragma once

#include <QImage>
#include <QString>

// The image of that name, or a null image when there is none or it cannot be
// read.
QImage ZRNamedImage(const QString& name);

// The picture at path, or its "@2x" companion when the highest device pixel
// ratio of the application's screens is above 1 and the
// companion can be read. A null image when neither can be read.
QImage ZRImageForScreen(const QString& path);

// The same with the screens' density given: above 1.0 the "@2x" companion is
// preferred.
QImage ZRImageForDensity(const QString& path, double devicePixelRatio);
