#pragma once
// The PNG pictures the program carries as resources, found by name without
// regard to case. The painted controls' own pictures (the fifteen
// background themes "pngTheme1" … "pngTheme15" and the header symbols
// "PNGINFO", "PNGWARNING", "PNGHINT" and their "_S" small forms) are drawn
// here, each when it is first looked up; other units add theirs with
// RegisterPngResource.

#include <QImage>
#include <QString>

namespace kl {

// Image := the picture named Name; false (Image untouched) when there is none.
bool FindPngResource(const QString& Name, QImage& Image);

// Adds or replaces the picture named Name.
void RegisterPngResource(const QString& Name, const QImage& Image);

} // namespace kl
