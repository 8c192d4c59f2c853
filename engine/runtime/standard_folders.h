/*
 * Declares the Folders facility answered by Qt standard locations and the environment.
 */
#pragma once

#include "engine/facilities/folders.h"

namespace engine {

class StandardFolders : public Folders {
public:
    QString applicationSupport() const override;
    QString temporary() const override;
    QString music() const override;
};

}  // namespace engine
