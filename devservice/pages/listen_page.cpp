/*
 * Builds a stream's public listen page and the JSON state it shows. listenState gathers the
 * stream's open event, live board, gallery and background into one object. listenPageHtml
 * serializes that state, makes it fit to sit inside a script element, and fills it and the escaped
 * title into the embedded template in one pass. The page's script renders the embedded state at
 * once, then polls pathname + "/state" every 500 ms and renders each reply. Its Listen button
 * opens a receive-only WebRTC connection by posting an SDP offer to "/whep/" plus the stream's
 * uuid, and the reply's Location header is the session that Stop deletes.
 */
#include "devservice/pages/listen_page.h"

#include "devservice/media/whip_ingest.h"
#include "devservice/store/gallery.h"
#include "devservice/store/live_board.h"

#include <string_view>
#include <utility>

namespace devservice {

namespace {
// Kept as one document so the page has no build step; the script renders
// with textContent only, so nothing from storage is ever read as markup.
constexpr const char* kPage = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>@TITLE@ — Listen</title>
<style>
  :root { color-scheme: dark; --teal: #14b8a6; --card: rgba(17, 24, 39, 0.82); }
  * { box-sizing: border-box; }
  body { margin: 0; min-height: 100vh; color: #f3f4f6;
         font-family: "DejaVu Sans", system-ui, sans-serif;
         background: #0b1120 center / cover no-repeat fixed; }
  main { max-width: 880px; margin: 0 auto; padding: 32px 20px 48px; }
  header { display: flex; align-items: center; gap: 16px; margin-bottom: 24px; }
  h1 { font-size: 28px; margin: 0; flex: 1; }
  #status { padding: 6px 14px; border-radius: 999px; font-weight: bold; font-size: 14px;
            background: #374151; }
  #status.live { background: #dc2626; }
  #status.paused { background: #b45309; }
  .card { background: var(--card); border-radius: 16px; padding: 28px; margin-bottom: 24px;
          min-height: 160px; }
  .label { font-size: 12px; letter-spacing: 0.12em; text-transform: uppercase; color: var(--teal);
           margin-bottom: 12px; }
  #board-text { font-size: 26px; line-height: 1.5; white-space: pre-line; }
  #board-caption { margin-top: 16px; font-size: 18px; color: #9ca3af; }
  #board-still { display: none; width: 100%; border-radius: 8px; }
  #gallery { display: grid; gap: 12px;
             grid-template-columns: repeat(auto-fill, minmax(180px, 1fr)); }
  #gallery img, #gallery video { width: 100%; aspect-ratio: 1; object-fit: cover;
                                 border-radius: 8px; }
  #gallery-empty { color: #9ca3af; }
  .player { display: flex; align-items: center; gap: 16px; min-height: 0; padding: 20px 28px; }
  #play { font: inherit; font-weight: bold; font-size: 16px; color: #0b1120; cursor: pointer;
          background: var(--teal); border: 0; border-radius: 999px; padding: 10px 22px; }
  #play:disabled { opacity: 0.6; cursor: default; }
  #player-state { color: #d1d5db; }
</style>
</head>
<body>
<main>
  <header><h1 id="title"></h1><span id="status"></span></header>
  <section class="card player">
    <button id="play" type="button">▶ Listen</button>
    <span id="player-state">Press Listen to hear the stream.</span>
    <audio id="audio" autoplay></audio>
  </section>
  <section class="card" id="board">
    <div class="label" id="board-label"></div>
    <img id="board-still" alt="Stage view">
    <div id="board-text"></div>
    <div id="board-caption"></div>
  </section>
  <section class="card">
    <div class="label">Gallery</div>
    <div id="gallery"></div>
    <div id="gallery-empty">No photos or reels yet.</div>
  </section>
</main>
<script id="initial-state" type="application/json">@STATE@</script>
<script>
"use strict";
const stateUrl = location.pathname.replace(/\/$/, "") + "/state";
const $ = (id) => document.getElementById(id);
let shownGallery = "";
let onAir = false;

function render(state) {
  $("title").textContent = state.stream.title;
  const status = $("status");
  const phase = state.on_air ? "live"
    : { live: "waiting", paused: "paused" }[state.event_status] || "";
  status.className = phase;
  onAir = Boolean(state.on_air);
  showPlayer();
  status.textContent =
    { live: "On air", waiting: "Waiting for audio", paused: "Paused" }[phase] || "Off air";
  document.body.style.backgroundImage = state.background_url
    ? "linear-gradient(rgba(11,17,32,.55), rgba(11,17,32,.85)), url(\"" +
      encodeURI(state.background_url) + "\")"
    : "";

  const board = state.board;
  const still = $("board-still");
  let label = "", text = "Nothing on the board right now.", caption = "";
  still.style.display = "none";
  if (board.kind === "scripture" && board.scripture) {
    label = "Scripture"; text = board.scripture.text; caption = board.scripture.ref;
  } else if (board.kind === "song" && board.song) {
    label = "Song"; text = board.song.text;
    caption = board.song.title + " — " + (board.song.slide_index + 1) + " / " +
      board.song.slide_count;
  } else if (board.kind === "ndi" && board.ndi) {
    label = "Stage"; text = ""; caption = board.ndi.source || "";
    if (still.getAttribute("src") !== board.ndi.image_url) still.src = board.ndi.image_url;
    still.style.display = "block";
  }
  $("board").dataset.kind = board.kind || "";
  $("board-label").textContent = label;
  $("board-text").textContent = text;
  $("board-caption").textContent = caption;

  const galleryKey = JSON.stringify(state.gallery.map((item) => item.id));
  if (galleryKey !== shownGallery) {
    shownGallery = galleryKey;
    const grid = $("gallery");
    grid.replaceChildren(...state.gallery.map((item) => {
      const el = document.createElement(item.type === "video" ? "video" : "img");
      el.src = item.url;
      if (item.type === "video") { el.controls = true; el.preload = "metadata"; }
      else el.alt = item.caption || "Photo";
      return el;
    }));
    $("gallery-empty").style.display = state.gallery.length ? "none" : "block";
  }
}

// Listening: the page offers to receive audio (WHEP) and plays the answer.
const whepUrl = "/whep/" + JSON.parse($("initial-state").textContent).stream.uuid;
let peer = null;
let session = null;
let playerState = "idle";

function showPlayer() {
  const button = $("play");
  button.textContent = playerState === "idle" ? "▶ Listen" : "■ Stop";
  button.disabled = playerState === "connecting";
  const words = {
    connecting: "Connecting…",
    playing: onAir ? "Listening live." : "Listening — waiting for the studio's audio.",
  };
  if (words[playerState]) $("player-state").textContent = words[playerState];
}

function iceGathered(pc, limitMs) {
  if (pc.iceGatheringState === "complete") return Promise.resolve();
  return new Promise((resolve) => {
    const done = () => { if (pc.iceGatheringState === "complete") resolve(); };
    pc.addEventListener("icegatheringstatechange", done);
    setTimeout(resolve, limitMs);
  });
}

async function startListening() {
  playerState = "connecting";
  showPlayer();
  try {
    peer = new RTCPeerConnection({ iceServers: [] });
    window.listenPeer = peer;
    peer.addTransceiver("audio", { direction: "recvonly" });
    peer.ontrack = (event) => {
      const audio = $("audio");
      audio.srcObject = event.streams[0] || new MediaStream([event.track]);
      audio.play().catch(() => {});
    };
    peer.onconnectionstatechange = () => {
      if (peer && peer.connectionState === "failed") stopListening("The connection was lost.");
    };
    await peer.setLocalDescription(await peer.createOffer());
    await iceGathered(peer, 2000);
    const reply = await fetch(whepUrl, {
      method: "POST", headers: { "Content-Type": "application/sdp" },
      body: peer.localDescription.sdp,
    });
    if (reply.status !== 201) {
      const failure = await reply.json().catch(() => ({}));
      throw new Error(failure.message || "The stream could not be played.");
    }
    session = reply.headers.get("Location");
    await peer.setRemoteDescription({ type: "answer", sdp: await reply.text() });
    playerState = "playing";
    showPlayer();
  } catch (e) {
    stopListening(e.message || "The stream could not be played.");
  }
}

function stopListening(message) {
  if (session) fetch(session, { method: "DELETE", keepalive: true }).catch(() => {});
  if (peer) peer.close();
  peer = null;
  session = null;
  playerState = "idle";
  $("audio").srcObject = null;
  $("player-state").textContent = message || "Press Listen to hear the stream.";
  showPlayer();
}

$("play").addEventListener("click", () => {
  if (playerState === "idle") startListening(); else stopListening();
});
addEventListener("pagehide", () => stopListening());

async function poll() {
  try {
    const reply = await fetch(stateUrl, { cache: "no-store" });
    if (reply.ok) render(await reply.json());
  } catch (e) {
    // Keep showing the last state until the service answers again.
  }
  setTimeout(poll, 500);
}

render(JSON.parse($("initial-state").textContent));
setTimeout(poll, 500);
</script>
</body>
</html>
)html";

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    for (auto at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// One pass over the template, so a value that happens to hold a
// placeholder is never filled in again.
std::string fillPage(const std::string& title, const std::string& state) {
    std::string page;
    const std::string_view tmpl = kPage;
    size_t from = 0;
    // Stops at each '@' and checks whether "@TITLE@" or "@STATE@" starts there. On a match, it
    // copies the template text since `from`, then the value, and moves `from` past the
    // placeholder. An '@' that starts neither placeholder stays in place and is copied out with
    // the next chunk.
    for (size_t at = tmpl.find('@'); at != std::string_view::npos; at = tmpl.find('@', at + 1)) {
        for (const auto& [placeholder, value] :
             {std::pair<std::string_view, const std::string&>{"@TITLE@", title},
              std::pair<std::string_view, const std::string&>{"@STATE@", state}}) {
            if (tmpl.substr(at, placeholder.size()) != placeholder) continue;
            page.append(tmpl.substr(from, at - from));
            page.append(value);
            from = at + placeholder.size();
            // The loop's own at + 1 then resumes the search right after the placeholder. from is
            // at least the placeholder length here, so from - 1 cannot wrap.
            at = from - 1;
            break;
        }
    }
    // Copies the tail after the last placeholder, or the whole template when none matched.
    page.append(tmpl.substr(from));
    return page;
}
}  // namespace

// Replaces the five characters that can end an HTML text node or quoted attribute. Every other
// byte is copied unchanged, so UTF-8 passes through. Example: Tom & "Jerry" → Tom &amp;
// &quot;Jerry&quot;.
std::string htmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// With no open event, event_status is null, gallery is an empty array and on_air is false. The
// board is read whatever the event state.
Json listenState(const ServiceContext& ctx, const StreamRow& stream) {
    const auto event = openEvent(ctx.db, stream.id);
    const LiveBoard board = readBoard(ctx.db, stream.id);
    // The page script reads these keys. A true on_air shows "On air". Otherwise event_status
    // "live" shows "Waiting for audio", "paused" shows "Paused", and anything else shows "Off
    // air". board.kind picks which cue is shown. The list of gallery ids decides whether the grid
    // is rebuilt.
    return Json{
        {"stream", {{"uuid", stream.uuid}, {"title", stream.title}, {"status", stream.status}}},
        // On air means audio is arriving, not merely that an event is open.
        {"on_air", event && event->status == "live" && ctx.ingest->audioArriving(event->uuid)},
        {"event_status", event ? Json(event->status) : Json(nullptr)},
        {"board",
         {{"kind", boardName(board)},
          {"scripture", scriptureCueJson(board)},
          {"song", songCueJson(ctx, board)},
          {"ndi", ndiCueJson(ctx, board)}}},
        {"gallery", event ? galleryItemsJson(ctx, event->id) : Json::array()},
        {"background_url",
         stream.backgroundFile ? Json(ctx.mediaUrl(*stream.backgroundFile)) : Json(nullptr)}};
}

// dump(-1) gives compact JSON, and ensure_ascii false keeps non-ASCII text as UTF-8. The replace
// handler substitutes invalid UTF-8 in stored text instead of throwing. The title is HTML-escaped
// because it lands in the <title> element as markup.
std::string listenPageHtml(const StreamRow& stream, const Json& state) {
    // Inside a script element only "<" can end it early; JSON allows it escaped.
    std::string json = state.dump(-1, ' ', false, Json::error_handler_t::replace);
    replaceAll(json, "<", "\\u003c");
    return fillPage(htmlEscape(stream.title), json);
}

}  // namespace devservice
