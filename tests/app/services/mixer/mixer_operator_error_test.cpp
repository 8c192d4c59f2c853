/*
 * Checks the functions that turn mixer failures into sentences for the operator, plus the text
 * forms of the two exception kinds. Plain application failures have an inner "Exception: " prefix
 * removed, blank text replaced by a generic sentence and known causes mapped. Platform failures
 * are judged by their code, their message and, when there is no message, their details. Each test
 * runs a table of cases and prints the input when a case fails.
 */
#include "app/services/mixer/mixer_operator_error.h"

#include "app/models/failure.h"

#include "engine/platform_exception.h"

#include <gtest/gtest.h>

namespace {

TEST(MixerOperatorError, PlainFailures) {
    const struct {
        QString message;
        QString expected;
    } cases[] = {
        {"Could not queue that track. Exception: That audio file is no longer on this computer.",
         "Could not queue that track. That audio file is no longer on this computer."},
        {"", "Something went wrong. Try again."},
        {"   ", "Something went wrong. Try again."},
        {"Track Not Found: asset-3", "That track is not in the playlist. Press Queue, then Play."},
        {"Player error (see log)", "Player error (see log"},
    };
    for (const auto& c : cases) EXPECT_EQ(mixerOperatorError(AppException(c.message)), c.expected) << c.message.toStdString();
}

TEST(MixerOperatorError, PlatformFailures) {
    using engine::PlatformException;
    using engine::Value;
    const struct {
        PlatformException failure;
        QString expected;
    } cases[] = {
        {PlatformException("play"), "Could not play that track. Queue it again, then Play."},
        {PlatformException("restart", "  "), "Could not play that track. Queue it again, then Play."},
        {PlatformException("queue"), "Could not add that track to the playlist. Try Queue again."},
        {PlatformException("load"), "Something went wrong. Try again."},
        {PlatformException("play", "TRACK NOT FOUND"), "That track is not in the playlist. Press Queue, then Play."},
        {PlatformException("play", std::nullopt, Value("decoder missing")), "decoder missing"},
        {PlatformException("play", "Source error", Value("ignored")), "Source error"},
    };
    for (const auto& c : cases) EXPECT_EQ(mixerOperatorError(c.failure), c.expected) << c.failure.what();
}

TEST(MixerOperatorError, CleanTakesOffThePlatformFrameAndMapsKnownCauses) {
    const struct {
        std::optional<QString> text;
        std::optional<QString> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"  ", std::nullopt},
        {"PlatformException(play, Stream failed, null, null)", "Stream failed"},
        {"PlatformException(play, Stream failed, {reason: x}, null)", "Stream failed, {reason: x}"},
        {"PlatformException(play, Exception: , null, null)", std::nullopt},
        {"OSStatus error 10875", "Could not play that track while live. Pause, Queue again, then Play."},
        {"Cannot do in current context", "Could not play that track while live. Pause, Queue again, then Play."},
        {"AVFAudio engine", "Could not play that track while live. Pause, Queue again, then Play."},
        {"Too many tracks", "Too many tracks playing. Pause one, then Play."},
        {"Track is not queued", "That track is not in the playlist. Press Queue, then Play."},
        {"ends in (a parenthesis)", "ends in (a parenthesis"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean(c.text), c.expected) << c.text.value_or("<none>").toStdString();
}

TEST(MixerOperatorError, TextForms) {
    // An application exception reads as its message after "Exception: ", and a platform exception
    // shows its absent fields as null.
    EXPECT_EQ(failureTextForm(AppException("WHIP failed (403)")), "Exception: WHIP failed (403)");
    EXPECT_EQ(failureTextForm(engine::PlatformException("play", "x")),
              "PlatformException(play, x, null, null)");
}

}  // namespace
