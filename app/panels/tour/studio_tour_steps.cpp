/*
 * Holds the tour's fixed step table and maps anchors to their slots in the console's target
 * registry. Each step gives, in order, a title, a body, an icon, the workspace to show, the anchor
 * naming its control, and the preferred card placement. The table is built once on first use and
 * returned by reference. Index order is tour order, so the overlay's index, the callout's counter
 * and its dots all count through this array. studioTourKey turns an anchor into a pointer to the
 * matching field of the targets struct, or null for no control.
 */
#include "app/panels/tour/studio_tour_steps.h"

#include "app/console/studio_tour_targets.h"

// A function-local static, so the table is built on the first call, once, and stays alive for the
// rest of the program.
const std::array<StudioTourStep, kStudioTourStepCount>& studioTourSteps() {
    using A = StudioTourAnchor;
    using P = StudioTourPlacement;
    using I = StudioTourIcon;
    using W = StudioWorkspace;
    // The first step has no anchor and a centred card, so it shows no hole and no arrow. The
    // scripture, songs and gallery steps name the Advance workspace, so moving to or from them
    // switches the console's page before the hole is measured. Every other step shows Live. Each
    // placement is only a preference: studioTourCardOffset flips the card when that side has no
    // room.
    static const std::array<StudioTourStep, kStudioTourStepCount> steps{{
        {QStringLiteral("Welcome to Studio"),
         QStringLiteral("This tour names every control so a first-time operator can mix, go "
                        "live, and cue the Listen page without guessing."),
         I::wavingHand, W::Live, A::none, P::center},
        {QStringLiteral("Live and AI & Advance"),
         QStringLiteral("These two cards switch the whole studio. Live is the mixer and "
                        "broadcast. AI & Advance is scripture, song slides, and the service "
                        "gallery."),
         I::tiles, W::Live, A::liveAdvance, P::below},
        {QStringLiteral("Go live, Pause, End"),
         QStringLiteral("Go live starts publishing to the Listen page. Pause keeps the "
                        "event open without sending audio. End closes the event. The link "
                        "on the right is what listeners open — tap the chain icon to copy "
                        "or share it."),
         I::broadcast, W::Live, A::broadcast, P::below},
        {QStringLiteral("REC and Recordings"),
         QStringLiteral("REC records what listeners hear while you are live, unless you switch "
                        "it off for this stream. The line says where recordings go. Open folder "
                        "shows them. Recordings lists past services: play one on your "
                        "headphones only, jump to a chapter, export an MP3, or delete it."),
         I::record, W::Live, A::recording, P::below},
        {QStringLiteral("Mic strip"),
         QStringLiteral("Mic is your voice. Choose SOURCE, then raise the fader until the "
                        "meter moves. CUE hears the mic in headphones without changing what "
                        "is on air. M mutes the mic for listeners. Allow mic appears only "
                        "until macOS has granted permission."),
         I::microphone, W::Live, A::mic, P::right},
        {QStringLiteral("Playlist strip"),
         QStringLiteral("Playlist is your queued library tracks. Queue a file, press Play, "
                        "then mix it with this fader. CUE previews in headphones (use "
                        "headphones to avoid feedback). M mutes songs on air. Master still "
                        "controls how loud they are on Listen."),
         I::musicQueue, W::Live, A::playlist, P::right},
        {QStringLiteral("Master strip"),
         QStringLiteral("Master is the final loudness for everyone on Listen. The 0 mark is "
                        "unity, not off — all the way down is silence. MONO or STEREO is "
                        "the Listen layout. HEADPHONES is your local monitor output."),
         I::sliders, W::Live, A::master, P::left},
        {QStringLiteral("Library"),
         QStringLiteral("Library is on the right. Upload adds an audio file. Queue loads it "
                        "into Playlist. Play, Pause, and Restart control the current cue. "
                        "Remove takes it off the console without deleting the file from the "
                        "library."),
         I::library, W::Live, A::library, P::left},
        {QStringLiteral("AI & Advance · Scripture"),
         QStringLiteral("Open the AI & Advance card. Scripture puts a Bible verse on the "
                        "Listen page. Type a reference, or tap Listen for scripture and "
                        "speak one (for example “John 3 16”). Prev and Next step verses. "
                        "Clear removes it from Listen."),
         I::book, W::Advance, A::scripture, P::right},
        {QStringLiteral("AI & Advance · Songs"),
         QStringLiteral("Songs are lyric and announcement slides for Listen. Add a song, "
                        "then cue a slide so the room can follow. This does not play audio "
                        "— use Playlist on Live for that."),
         I::lyrics, W::Advance, A::songs, P::right},
        {QStringLiteral("AI & Advance · Gallery"),
         QStringLiteral("Service Gallery posts photos, video reels, and a background image "
                        "to the Listen page. Go live first, then use Photo, Reel, or "
                        "Background. Listeners tap items to open them."),
         I::photos, W::Advance, A::gallery, P::left},
        {QStringLiteral("You are ready"),
         QStringLiteral("Arm the mic, queue a track if you need music, then Go live. Use AI "
                        "& Advance whenever the service needs verses, slides, or photos. "
                        "Replay this tour anytime with Studio tour in the top bar."),
         I::check, W::Live, A::tourButton, P::below},
    }};
    // Returned by reference; callers index it with at(), which throws outside the range.
    return steps;
}

// Returns the address of the targets struct field for an anchor, so a caller can read or set the
// key for that control.
TourKey* studioTourKey(StudioTourTargets& targets, StudioTourAnchor anchor) {
    switch (anchor) {
    // The welcome step's anchor has no control, so there is no key.
    case StudioTourAnchor::none: return nullptr;
    case StudioTourAnchor::liveAdvance: return &targets.liveAdvance;
    case StudioTourAnchor::broadcast: return &targets.broadcast;
    case StudioTourAnchor::mic: return &targets.mic;
    case StudioTourAnchor::playlist: return &targets.playlist;
    case StudioTourAnchor::master: return &targets.master;
    case StudioTourAnchor::library: return &targets.library;
    case StudioTourAnchor::scripture: return &targets.scripture;
    case StudioTourAnchor::songs: return &targets.songs;
    case StudioTourAnchor::gallery: return &targets.gallery;
    case StudioTourAnchor::tourButton: return &targets.tourButton;
    case StudioTourAnchor::recording: return &targets.recording;
    }
    // Reached only for an anchor value that matches none of the cases above.
    return nullptr;
}
