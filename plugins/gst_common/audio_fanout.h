#pragma once

#include <gst/gst.h>

#include <functional>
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
    // Hands each buffer's mapped samples to `take`, on the feeding pipeline's
    // thread, until the handle goes; `take` must not wait.
    std::shared_ptr<void> tap(std::function<void(const float* frames, std::size_t count)> take);

private:
    void push(GstSample* sample);

    std::mutex mutex_;
    std::vector<GstElement*> targets_;  // each holds a reference
    std::vector<std::shared_ptr<std::function<void(const float*, std::size_t)>>> taps_;
};

// A live appsrc taking kMixCaps buffers from a fanout, stamped as they
// arrive; it drops the oldest rather than grow when its pipeline lags.
GstElement* makeFanoutSource(const char* name);

// An appsink for a fanout: takes what comes, as it comes.
GstElement* makeFanoutSink(const char* name);

}  // namespace gstmedia
