#include "app/scripture/spoken.h"

#include "app/scripture/lex.h"

#include <QList>
#include <QRegularExpression>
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

struct NumberWord {
    QStringView word;
    int value;
};

constexpr NumberWord numberWordTable[] = {
    {u"zero", 0},      {u"oh", 0},        {u"o", 0},          {u"one", 1},
    {u"two", 2},       {u"three", 3},     {u"four", 4},       {u"five", 5},
    {u"six", 6},       {u"seven", 7},     {u"eight", 8},      {u"nine", 9},
    {u"ten", 10},      {u"eleven", 11},   {u"twelve", 12},    {u"thirteen", 13},
    {u"fourteen", 14}, {u"fifteen", 15},  {u"sixteen", 16},   {u"seventeen", 17},
    {u"eighteen", 18}, {u"nineteen", 19}, {u"twenty", 20},    {u"thirty", 30},
    {u"forty", 40},    {u"fifty", 50},    {u"sixty", 60},     {u"seventy", 70},
    {u"eighty", 80},   {u"ninety", 90},
};

// Lookups by view, so that reading a transcript's words allocates nothing.
std::optional<int> numberWordValue(QStringView word) {
    static const QHash<QStringView, int> values = [] {
        QHash<QStringView, int> byWord;
        for (const NumberWord& entry : numberWordTable) byWord.insert(entry.word, entry.value);
        return byWord;
    }();
    const auto it = values.constFind(word);
    return it == values.cend() ? std::nullopt : std::optional<int>(*it);
}

bool isTensWord(QStringView word) {
    const auto value = numberWordValue(word);
    return value && *value >= 20 && *value % 10 == 0;
}

bool isUnitsWord(QStringView word) {
    const auto value = numberWordValue(word);
    return value && *value >= 1 && *value <= 9;
}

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
        u"\\b(?:chapters?|verses?|start|starting|begin|beginning|from|at|and|through|to|by)\\b"_s);

    QString s = u' ' + transcript.toString().toLower() + u' ';
    for (QChar& c : s) {
        if (isSpokenPunctuation(c)) c = u' ';
    }
    s.replace(u"turn with me to"_s, u" "_s);
    s.replace(u"please open"_s, u" "_s);
    s.replace(openYourBible, u" "_s);
    s.replace(u"in the book of"_s, u" "_s);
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

std::optional<QString> chapterVerseFromTokens(std::span<const QStringView> tokens,
                                              const QString& book) {
    std::array<qint64, 3> numbers{};
    std::size_t count = 0;
    const std::size_t size = tokens.size();
    for (std::size_t i = 0; i < size && count < numbers.size();) {
        if (const auto value = lex::readDecimal(tokens[i])) {
            numbers[count++] = *value;
            ++i;
            continue;
        }
        const auto single = parseNum(tokens.subspan(i, 1));
        if (!single) {
            ++i;
            continue;
        }
        if (i + 1 < size && isTensWord(tokens[i]) && isUnitsWord(tokens[i + 1])) {
            // A lone "twenty three" is chapter 20, verse 3; followed by more
            // numbers, or after a chapter, it is the one number 23.
            if (count == 0 && countNumericValuesAhead(tokens, qsizetype(i + 2)) == 0) {
                numbers[count++] = *numberWordValue(tokens[i]);
                numbers[count++] = *numberWordValue(tokens[i + 1]);
            } else {
                numbers[count++] = *parseNum(tokens.subspan(i, 2));
            }
            i += 2;
            continue;
        }
        numbers[count++] = *single;
        ++i;
    }
    if (count < 2) return std::nullopt;
    QString ref = book + u' ' + QString::number(numbers[0]) + u':' + QString::number(numbers[1]);
    if (count == 3 && numbers[2] > numbers[1]) ref += u'-' + QString::number(numbers[2]);
    return ref;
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

const QHash<QString, int>& numberWords() {
    static const QHash<QString, int> words = [] {
        QHash<QString, int> byWord;
        for (const NumberWord& entry : numberWordTable)
            byWord.insert(entry.word.toString(), entry.value);
        return byWord;
    }();
    return words;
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

    // "first john" hides the "john" inside it, and of two names that share a
    // space only the earlier one counts.
    QList<BookMatch> kept;
    for (const BookMatch& match : matches) {
        const bool overlaps = std::any_of(kept.cbegin(), kept.cend(), [&](const BookMatch& k) {
            return k.idx <= match.idx && match.idx < k.idx + k.len;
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

std::optional<QString> chapterVerseFromRest(QStringView rest, const QString& book) {
    const QList<QStringView> tokens = blankSeparatedWords(rest);
    return chapterVerseFromTokens(std::span<const QStringView>(tokens.cbegin(), tokens.cend()),
                                  book);
}

qsizetype countNumericValuesAhead(std::span<const QStringView> tokens, qsizetype start) {
    qsizetype count = 0;
    const qsizetype size = qsizetype(tokens.size());
    for (qsizetype i = std::max<qsizetype>(start, 0); i < size;) {
        if (lex::readDecimal(tokens[i])) {
            ++count;
            ++i;
        } else if (numberWordValue(tokens[i])) {
            ++count;
            i += (i + 1 < size && isTensWord(tokens[i]) && isUnitsWord(tokens[i + 1])) ? 2 : 1;
        } else {
            ++i;
        }
    }
    return count;
}

std::optional<qint64> parseNum(std::span<const QStringView> tokens) {
    if (tokens.empty()) return std::nullopt;
    qint64 sum = 0;
    for (QStringView token : tokens) {
        std::optional<qint64> value = lex::readDecimal(token);
        if (!value) {
            const auto word = numberWordValue(token);
            if (!word) return std::nullopt;
            value = *word;
        }
        if (__builtin_add_overflow(sum, *value, &sum)) return std::nullopt;
    }
    if (sum <= 0) return std::nullopt;
    return sum;
}

}  // namespace scripture
