#include "app/scripture/spoken.h"

#include "app/scripture/canon.h"
#include "app/scripture/lex.h"
#include "app/scripture/reference.h"
#include "app/scripture/spoken_numbers.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace scripture {
namespace {

struct SpokenBook {
    QStringView key;
    QStringView book;
};

constexpr SpokenBook spokenBookTable[] = {
    {u"genesis", u"Genesis"},
    {u"exodus", u"Exodus"},
    {u"leviticus", u"Leviticus"},
    {u"numbers", u"Numbers"},
    {u"deuteronomy", u"Deuteronomy"},
    {u"joshua", u"Joshua"},
    {u"judges", u"Judges"},
    {u"ruth", u"Ruth"},
    {u"first samuel", u"1 Samuel"},
    {u"second samuel", u"2 Samuel"},
    {u"first kings", u"1 Kings"},
    {u"second kings", u"2 Kings"},
    {u"first chronicles", u"1 Chronicles"},
    {u"second chronicles", u"2 Chronicles"},
    {u"ezra", u"Ezra"},
    {u"nehemiah", u"Nehemiah"},
    {u"esther", u"Esther"},
    {u"job", u"Job"},
    {u"psalms", u"Psalms"},
    {u"psalm", u"Psalms"},
    {u"proverbs", u"Proverbs"},
    {u"ecclesiastes", u"Ecclesiastes"},
    {u"ecclesiastics", u"Ecclesiastes"},
    {u"song of solomon", u"Song of Solomon"},
    {u"song of songs", u"Song of Solomon"},
    {u"isaiah", u"Isaiah"},
    {u"jeremiah", u"Jeremiah"},
    {u"lamentations", u"Lamentations"},
    {u"ezekiel", u"Ezekiel"},
    {u"daniel", u"Daniel"},
    {u"hosea", u"Hosea"},
    {u"joel", u"Joel"},
    {u"amos", u"Amos"},
    {u"obadiah", u"Obadiah"},
    {u"jonah", u"Jonah"},
    {u"micah", u"Micah"},
    {u"mika", u"Micah"},  // how the general decoder often writes it
    {u"nahum", u"Nahum"},
    {u"habakkuk", u"Habakkuk"},
    {u"zephaniah", u"Zephaniah"},
    {u"haggai", u"Haggai"},
    {u"zechariah", u"Zechariah"},
    {u"malachi", u"Malachi"},
    {u"matthew", u"Matthew"},
    {u"mark", u"Mark"},
    {u"luke", u"Luke"},
    {u"john", u"John"},
    {u"acts", u"Acts"},
    {u"romans", u"Romans"},
    {u"first corinthians", u"1 Corinthians"},
    {u"second corinthians", u"2 Corinthians"},
    {u"galatians", u"Galatians"},
    {u"ephesians", u"Ephesians"},
    {u"philippians", u"Philippians"},
    {u"colossians", u"Colossians"},
    {u"first thessalonians", u"1 Thessalonians"},
    {u"second thessalonians", u"2 Thessalonians"},
    {u"first timothy", u"1 Timothy"},
    {u"second timothy", u"2 Timothy"},
    {u"titus", u"Titus"},
    {u"philemon", u"Philemon"},
    {u"hebrews", u"Hebrews"},
    {u"james", u"James"},
    {u"first peter", u"1 Peter"},
    {u"second peter", u"2 Peter"},
    {u"first john", u"1 John"},
    {u"second john", u"2 John"},
    {u"third john", u"3 John"},
    {u"jude", u"Jude"},
    {u"revelation", u"Revelation"},
    {u"revelations", u"Revelation"},
};

// A spoken book name cut into its words, filed under its first word.
struct SpokenKey {
    QList<QStringView> words;
    QString book;
    qsizetype needleLength;  // the key with a space on either side
};

const QHash<QStringView, QList<SpokenKey>>& spokenKeysByFirstWord() {
    static const QHash<QStringView, QList<SpokenKey>> keys = [] {
        QHash<QStringView, QList<SpokenKey>> byFirstWord;
        for (const SpokenBook& entry : spokenBookTable) {
            SpokenKey key{entry.key.split(u' '), entry.book.toString(), entry.key.size() + 2};
            byFirstWord[key.words.first()].append(key);
        }
        return byFirstWord;
    }();
    return keys;
}

bool isSpokenPunctuation(QChar c) {
    switch (c.unicode()) {
    case u'.': case u':': case u';': case u',': case u'-': case u'\u2013': case u'\u2014':
    case u'/': case u'\\': case u'!': case u'?': case u'\u2026':
        return true;
    default:
        return false;
    }
}

QRegularExpression unicodePattern(const QString& pattern) {
    QRegularExpression re(pattern, QRegularExpression::UseUnicodePropertiesOption);
    re.optimize();
    return re;
}

// "1 john", "i john" and "one john" all become "first john", the form the
// spoken book keys use.
QString spellOutNumberedBooks(const QString& text) {
    static const QRegularExpression numberedBook = unicodePattern(
        u"\\b(1|2|3|i|ii|iii|one|two|three|first|second|third)\\s+"
        "(john|peter|corinthians|thessalonians|timothy|samuel|kings|chronicles)\\b"_s);
    QString out;
    qsizetype copied = 0;
    auto it = numberedBook.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += u' ';
        out += ordinalWords().value(m.captured(1));
        out += u' ';
        out += m.capturedView(2);
        out += u' ';
        copied = m.capturedEnd();
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// The transcript lower-cased, stripped of punctuation, lead-in phrases and
// filler words, with numbered books spelled out and single spaces between
// words, one space also at either end.
QString normalisedTranscript(QStringView transcript) {
    static const QRegularExpression openYourBible = unicodePattern(u"open your bibles? to"_s);
    // Removing "start from" as a phrase or its two words one by one leaves
    // the same words once the blanks are collapsed.
    static const QRegularExpression fillerWords = unicodePattern(
        u"\\b(?:chapters?|start|starting|begin|beginning|from|at|and|through|to|by)\\b"_s);
    static const QRegularExpression verseWords = unicodePattern(u"\\bverses?\\b"_s);

    QString s = u' ' + transcript.toString().toLower() + u' ';
    for (QChar& c : s) {
        if (isSpokenPunctuation(c)) c = u' ';
    }
    s.replace(u"turn with me to"_s, u" "_s);
    s.replace(u"please open"_s, u" "_s);
    s.replace(openYourBible, u" "_s);
    s.replace(u"in the book of"_s, u" "_s);
    // "verse" stays as a mark between chapter and verse: "one hundred verse
    // three" is Psalm 100:3, not chapter 103.
    s.replace(verseWords, u" "_s + kVerseMark.toString() + u" "_s);
    s.replace(fillerWords, u" "_s);
    return lex::collapseBlanks(spellOutNumberedBooks(s));
}

QList<QStringView> blankSeparatedWords(QStringView text) {
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && lex::isBlank(text[i])) ++i;
        const qsizetype start = i;
        while (i < text.size() && !lex::isBlank(text[i])) ++i;
        if (i > start) words.append(text.mid(start, i - start));
    }
    return words;
}

// Whether the numbers name a chapter (and verses) that the verse counts know.
bool exists(const QString& book, const SpokenNumbers& n) {
    const QList<int> counts = chapterVerseCounts().value(book);
    if (n.count == 0 || n.values[0] < 1 || n.values[0] > counts.size()) return false;
    if (n.count == 1) return true;
    const int verses = counts[n.values[0] - 1];
    return n.values[1] >= 1 && n.values[1] <= verses && (n.count < 3 || n.values[2] <= verses);
}

std::optional<QString> chapterVerseFromTokens(std::span<const QStringView> tokens,
                                              const QString& book) {
    // A reference is said as one: its numbers follow the book, and the first
    // other word ends them ("job or four to eleven" names no verse).
    tokens = tokens.first(numberRun(tokens));
    // Plain numbers, unless hundreds were plainly said or the plain reading
    // names no verse there is ("psalm one nineteen verse one" is Psalm 119).
    const SpokenNumbers plain = plainNumbers(tokens);
    SpokenNumbers n = plain;
    if (saysHundreds(tokens) || !exists(book, plain)) {
        const SpokenNumbers hundreds = hundredsNumbers(tokens);
        if (exists(book, hundreds)) {
            // A chapter named alone is not a verse to show.
            if (hundreds.count < 2) return std::nullopt;
            n = hundreds;
        }
    }
    // A verse there is not was misheard ("ephesians two eighty will see"); an
    // end past the chapter's last verse is dropped.
    if (n.count < 2 || !exists(book, {{n.values[0], n.values[1]}, 2})) return std::nullopt;
    QString ref = book + u' ' + QString::number(n.values[0]) + u':' + QString::number(n.values[1]);
    if (n.count == 3 && n.values[2] > n.values[1] && exists(book, n))
        ref += u'-' + QString::number(n.values[2]);
    return ref;
}

// Whether the words around a step leave it said on its own: a few words
// that name nothing ("and now", "let's go on to the"). The decoder ends long
// misheard lines with "verse eight" too ("but the title like a legal verse
// eight"); those are no step.
bool saidAsAStep(std::span<const QStringView> leadIn, std::span<const QStringView> trailer) {
    static const QSet<QStringView> fillers{
        u"now",  u"so",      u"then",  u"okay", u"ok",      u"well", u"the",   u"let's",
        u"lets", u"let",     u"us",    u"we",   u"we'll",   u"go",   u"going", u"on",
        u"onto", u"read",    u"look",  u"at",   u"down",    u"back", u"over",  u"in",
        u"see",  u"continue", u"keep", u"move", u"please",  u"our",  u"into",  u"with",
        u"again"};
    constexpr std::size_t kMostFillers = 5;
    auto filler = [](QStringView word) { return fillers.contains(word); };
    return leadIn.size() + trailer.size() <= kMostFillers &&
           std::all_of(leadIn.begin(), leadIn.end(), filler) &&
           std::all_of(trailer.begin(), trailer.end(), filler);
}

}  // namespace

const QHash<QString, QString>& spokenBooks() {
    static const QHash<QString, QString> books = [] {
        QHash<QString, QString> byKey;
        for (const SpokenBook& entry : spokenBookTable)
            byKey.insert(entry.key.toString(), entry.book.toString());
        return byKey;
    }();
    return books;
}

const QHash<QString, QString>& ordinalWords() {
    static const QHash<QString, QString> ordinals{
        {u"1"_s, u"first"_s},  {u"i"_s, u"first"_s},   {u"one"_s, u"first"_s},
        {u"first"_s, u"first"_s},  {u"2"_s, u"second"_s},  {u"ii"_s, u"second"_s},
        {u"two"_s, u"second"_s},   {u"second"_s, u"second"_s}, {u"3"_s, u"third"_s},
        {u"iii"_s, u"third"_s},    {u"three"_s, u"third"_s},   {u"third"_s, u"third"_s},
    };
    return ordinals;
}

std::optional<QString> parseSpokenReference(QStringView transcript) {
    const QString s = normalisedTranscript(transcript);
    const QList<QStringView> words = blankSeparatedWords(s);

    // Every place a spoken book name stands as whole words. Each word is
    // preceded by exactly one space in s, where the match begins.
    struct BookMatch {
        QString book;
        qsizetype idx;
        qsizetype len;
        qsizetype restWord;  // index of the first word after the name
    };
    QList<BookMatch> matches;
    const auto& keysByFirstWord = spokenKeysByFirstWord();
    for (qsizetype w = 0; w < words.size(); ++w) {
        const auto candidates = keysByFirstWord.constFind(words[w]);
        if (candidates == keysByFirstWord.cend()) continue;
        for (const SpokenKey& key : *candidates) {
            const qsizetype end = w + key.words.size();
            if (end > words.size() || !std::equal(key.words.cbegin(), key.words.cend(),
                                                  words.cbegin() + w))
                continue;
            matches.append({key.book, words[w].data() - s.data() - 1, key.needleLength, end});
        }
    }
    std::stable_sort(matches.begin(), matches.end(), [](const BookMatch& a, const BookMatch& b) {
        return a.idx != b.idx ? a.idx < b.idx : a.len > b.len;
    });

    // "first john" hides the "john" inside it. Two names side by side both
    // count: in "psalm psalm twenty three" the preacher began again.
    QList<BookMatch> kept;
    for (const BookMatch& match : matches) {
        const bool overlaps = std::any_of(kept.cbegin(), kept.cend(), [&](const BookMatch& k) {
            return k.idx <= match.idx && match.idx < k.idx + k.len - 1;
        });
        if (!overlaps) kept.append(match);
    }

    // The last book mentioned that is followed by a chapter and a verse.
    const std::span<const QStringView> tokens(words.cbegin(), words.cend());
    for (auto it = kept.crbegin(); it != kept.crend(); ++it) {
        if (auto ref = chapterVerseFromTokens(tokens.subspan(it->restWord), it->book)) return ref;
    }
    return std::nullopt;
}

std::optional<QString> spokenStep(QStringView transcript, QStringView live) {
    const auto base = parseScriptureRef(live);
    if (!base) return std::nullopt;
    static const QRegularExpression joiners = unicodePattern(u"\\b(?:and|through|to)\\b"_s);
    QString s = transcript.toString().toLower();
    for (QChar& c : s) {
        if (isSpokenPunctuation(c)) c = u' ';
    }
    s.replace(joiners, u" "_s);
    const QList<QStringView> words = blankSeparatedWords(s);
    const std::span<const QStringView> tokens(words.cbegin(), words.cend());
    const QList<int> counts = chapterVerseCounts().value(base->book);
    auto at = [&](qint64 chapter, qint64 verse, qint64 verseEnd) -> std::optional<QString> {
        if (chapter < 1 || chapter > counts.size()) return std::nullopt;
        const int verses = counts[chapter - 1];
        if (verse < 1 || verse > verses) return std::nullopt;
        QString ref = base->book + u' ' + QString::number(chapter) + u':' + QString::number(verse);
        if (verseEnd > verse && verseEnd <= verses) ref += u'-' + QString::number(verseEnd);
        return ref;
    };
    // The step is found from the end, where the decoder puts it.
    for (std::size_t i = tokens.size(); i-- > 0;) {
        const QStringView word = tokens[i];
        if (word != u"verse" && word != u"verses" && word != u"chapter") continue;
        const QStringView before = i > 0 ? tokens[i - 1] : QStringView();
        const QStringView after = i + 1 < tokens.size() ? tokens[i + 1] : QStringView();
        const bool markBefore =
            before == u"next" || before == u"following" || before == u"previous";
        const bool next = before == u"next" || before == u"following" || after == u"after";
        const bool previous = before == u"previous" || after == u"before";
        std::size_t first = i;
        std::size_t end = i + 1;
        std::optional<QString> step;
        if (next || previous) {
            if (markBefore) first = i - 1;
            else end = i + 2;
            if (word == u"chapter") step = at(base->chapter + (next ? 1 : -1), 1, 1);
            else step = next ? nextVerseRef(live) : previousVerseRef(live);
        } else if (word != u"chapter") {
            const auto numbers = tokens.subspan(i + 1);
            const std::size_t run = numberRun(numbers);
            const SpokenNumbers n = hundredsNumbers(numbers.first(run));
            if (n.count == 0) continue;
            end = i + 1 + run;
            step = at(base->chapter, n.values[0], n.values[n.count > 1 ? 1 : 0]);
        } else {
            continue;
        }
        return saidAsAStep(tokens.first(first), tokens.subspan(end)) ? step : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> chapterVerseFromRest(QStringView rest, const QString& book) {
    const QList<QStringView> tokens = blankSeparatedWords(rest);
    return chapterVerseFromTokens(std::span<const QStringView>(tokens.cbegin(), tokens.cend()),
                                  book);
}

}  // namespace scripture
