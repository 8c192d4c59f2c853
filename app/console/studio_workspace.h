#pragma once

// The two workspaces of the console: the mixer and broadcast, and the live
// board with the gallery.
enum class StudioWorkspace { live, advance };
