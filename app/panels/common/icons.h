#pragma once

#include <QColor>
#include <QIcon>

// The console's icons, drawn as vector shapes in the colour asked for; a
// disabled state is drawn at low opacity.
namespace icons {

enum class Name { Play, Pause, Restart, Remove, Refresh, Link, Help, Equaliser, Sparkle };

QIcon make(Name name, const QColor& color, int size = 18);

}  // namespace icons
