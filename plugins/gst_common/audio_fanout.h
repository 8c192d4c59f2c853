#pragma once

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <vector>

namespace gstmedia {

// Hands what reaches an appsink in one pipeline to appsrc elements in
// others, so that a pipeline that fails or stops never stalls the one that
// feeds it. Only what arrives after an appsrc is added reaches it.
class AudioFanout : public std::enable_shared_from_this<AudioFanout> {
public:
    // Takes over the appsink's callbacks; the appsink keeps the fanout alive.
    static std::shared_ptr<AudioFanout> attach(GstElement* appsink);

    void add(GstElement* appsrc);
    void remove(GstElement* appsrc);

private:
    void push(GstSample* sample);

    std::mutex mutex_;
    std::vector<GstElement*> targets_;  // each holds a reference
};

// A live appsrc taking kMixCaps buffers from a fanout, stamped as they
// arrive; it drops the oldest rather than grow when its pipeline lags.
GstElement* makeFanoutSource(const char* name);

// An appsink for a fanout: takes what comes, as it comes.
GstElement* makeFanoutSink(const char* name);

}  // namespace gstmedia
