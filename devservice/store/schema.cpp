/*
 * Defines the whole SQLite schema as one script. Organisations own users and streams, tokens
 * belong to users, and events, library assets, gallery items, songs and the single live board row
 * hang off a stream. The file_name, background_file and ndi_file columns hold the stored names
 * that removeUnrecordedFiles keeps.
 */
#include "devservice/store/schema.h"

namespace devservice {

void createSchema(Database& db) {
    // Every statement runs inside one db.transaction call. CREATE TABLE IF NOT EXISTS leaves an
    // existing table untouched, so a changed column list here does not reach a database that
    // already has the table.
    db.transaction([&] {
        // Email uniqueness uses NOCASE, so addresses that differ only in ASCII case collide.
        // live_boards keys on stream_id, giving one row per stream. bible_words is an FTS5 index
        // reading bible_verses by rowid, and no triggers are defined, so inserts into bible_verses
        // do not update it by themselves.
        db.exec(R"sql(
CREATE TABLE IF NOT EXISTS organizations (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  slug TEXT NOT NULL UNIQUE,
  creator_type TEXT NOT NULL,
  can_broadcast INTEGER NOT NULL,
  theme_color TEXT
);
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  organization_id INTEGER NOT NULL REFERENCES organizations(id),
  name TEXT NOT NULL,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL,
  onboarded INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE IF NOT EXISTS tokens (
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  token_hash TEXT NOT NULL UNIQUE,
  device_name TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS streams (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  organization_id INTEGER NOT NULL REFERENCES organizations(id),
  title TEXT NOT NULL,
  description TEXT,
  status TEXT NOT NULL DEFAULT 'offline',
  is_public INTEGER NOT NULL DEFAULT 1,
  chat_enabled INTEGER NOT NULL DEFAULT 0,
  background_file TEXT
);
CREATE TABLE IF NOT EXISTS events (
  id INTEGER PRIMARY KEY,
  uuid TEXT NOT NULL UNIQUE,
  stream_id INTEGER NOT NULL REFERENCES streams(id),
  title TEXT NOT NULL,
  status TEXT NOT NULL,
  started_at TEXT NOT NULL,
  ended_at TEXT
);
CREATE TABLE IF NOT EXISTS library_assets (
  id INTEGER PRIMARY KEY,
  stream_id INTEGER NOT NULL REFERENCES streams(id),
  title TEXT NOT NULL,
  original_filename TEXT,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  file_name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS gallery_items (
  id INTEGER PRIMARY KEY,
  stream_id INTEGER NOT NULL REFERENCES streams(id),
  event_id INTEGER NOT NULL REFERENCES events(id),
  type TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  file_name TEXT NOT NULL,
  caption TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS songs (
  id INTEGER PRIMARY KEY,
  stream_id INTEGER NOT NULL REFERENCES streams(id),
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  slides TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
-- What the listen page shows: at most one kind at a time per stream.
CREATE TABLE IF NOT EXISTS live_boards (
  stream_id INTEGER PRIMARY KEY REFERENCES streams(id),
  kind TEXT,
  scripture_ref TEXT,
  scripture_text TEXT,
  song_id INTEGER,
  slide_index INTEGER,
  ndi_source TEXT,
  ndi_file TEXT,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS bible_verses (
  book INTEGER NOT NULL,
  chapter INTEGER NOT NULL,
  verse INTEGER NOT NULL,
  ref TEXT NOT NULL,
  text TEXT NOT NULL,
  PRIMARY KEY (book, chapter, verse)
);
CREATE VIRTUAL TABLE IF NOT EXISTS bible_words
  USING fts5(text, content='bible_verses', content_rowid='rowid');
)sql");
    });
}

}  // namespace devservice
