/*
 * An exported C entry point that builds the studio app widget from the host's context.
 */
#include "app/veltrane_studio_app.h"
#include "engine/app_entry.h"

extern "C" Q_DECL_EXPORT QWidget* veltrane_app_create(engine::AppContext& context, QWidget* parent) {
    return new VeltraneStudioApp({context.messenger, context.facilities, context.assetFolder}, parent);
}
