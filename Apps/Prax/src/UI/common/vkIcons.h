#pragma once

#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QString>

// Icons of the panels and editors, built from the images under the search
// path "icons" and tinted with a colour of the application palette, so one
// image serves a button at rest, under the pointer, checked and selected.
// The palette is read when an icon is built. GUI thread only, after the
// QApplication exists.

// The kinds of standardIcon, each one image: "icons:Add.png",
// "icons:Remove.png", "icons:FBListView.png", "icons:FBIconView.png".
enum StandardIcon {
    AddIcon = 0,
    RemoveIcon = 1,
    ListViewIcon = 2,
    IconViewIcon = 3,
};

// The image multiplied by the role's colour (lightened by 120, with the
// given alpha), masked by the image's own alpha; premultiplied ARGB32.
QImage tintImage(const QImage &image, QPalette::ColorRole role, float alpha);

// The untinted image at rest (Normal, Off), the half tint under the pointer
// (Active, Off) and the full tint when selected or checked (Selected, Off;
// Normal, On). An image that cannot be loaded gives an empty icon.
QIcon makeIcon(const QString &path, QPalette::ColorRole role);

// makeIcon of the kind's image, built once per process with the role of its
// first request and kept until the application ends.
QIcon standardIcon(StandardIcon kind, QPalette::ColorRole role);
