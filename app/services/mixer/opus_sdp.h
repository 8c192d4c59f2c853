#pragma once

#include <QString>

// The Opus parameters every offer of ours carries.
extern const QString kStudioOpusParameters;

// Writes our Opus parameters into every Opus payload of an SDP, with LF line
// ends; an SDP without Opus comes back exactly as given.
QString preferHighQualityOpus(const QString& sdp);
