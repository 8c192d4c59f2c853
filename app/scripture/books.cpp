/*
 * Resolves what operators type as a book name, and splits a typed query into its book part and its
 * numbers. normalizeBookToken brings a token to one lower-case form. matchBooks looks that form up
 * in the alias table, then compares it with every canonical name, whole or as a prefix, with and
 * without spaces. splitScriptureQuery cuts a query at the first blank run followed by a digit.
 * inferBookCompletion combines the two to propose a written-out book name. The alias table and the
 * per-book forms are each built once, on first use, and only read afterwards.
 */
#include "app/scripture/books.h"

#include "app/scripture/canon.h"
#include "app/scripture/lex.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace scripture {
namespace {

// A canonical name with the lower-case forms matching compares against.
struct BookForms {
    // The name as the canon writes it, such as "1 Corinthians".
    QString name;
    // Compared with the normalised token, such as "1 corinthians".
    QString lower;
    // Compared with the token with its spaces removed, so that "1cor" can match "1corinthians".
    QString lowerCompact;
};

// Built once from canonicalBooks, so the entries keep canon order and matches come out in that
// order.
const QList<BookForms>& bookForms() {
    static const QList<BookForms> forms = [] {
        QList<BookForms> all;
        for (const QString& name : canonicalBooks()) {
            const QString lower = name.toLower();
            all.append({name, lower, QString(lower).remove(u' ')});
        }
        return all;
    }();
    return forms;
}

// Replaces a leading word followed by a space; the text is already collapsed,
// so one plain space stands for any run of blanks.
bool replaceLeadingWord(QString& text, QStringView word, QStringView by) {
    // The word must be followed by a space, so "isa" is not read as the numeral "i", and a bare
    // "ii" with nothing after it is left alone.
    if (text.size() <= word.size() || !text.startsWith(word) || text[word.size()] != u' ')
        return false;
    text.replace(0, word.size(), by.toString());
    return true;
}

}  // namespace

const QHash<QString, QString>& bookAliases() {
    static const QHash<QString, QString> aliases = [] {
        const QList<std::pair<QString, QStringList>> byBook{
        {u"Genesis"_s, {u"gen"_s, u"gn"_s, u"ge"_s, u"genesis"_s}},
        {u"Exodus"_s, {u"ex"_s, u"exo"_s, u"exod"_s, u"exodus"_s}},
        {u"Leviticus"_s, {u"lev"_s, u"le"_s, u"lv"_s, u"leviticus"_s}},
        {u"Numbers"_s, {u"num"_s, u"nu"_s, u"nm"_s, u"numbers"_s}},
        {u"Deuteronomy"_s, {u"deut"_s, u"dt"_s, u"de"_s, u"deuteronomy"_s}},
        {u"Joshua"_s, {u"josh"_s, u"jos"_s, u"joshua"_s}},
        {u"Judges"_s, {u"judg"_s, u"jdg"_s, u"jg"_s, u"judges"_s}},
        {u"Ruth"_s, {u"ruth"_s, u"ru"_s}},
        {u"1 Samuel"_s, {u"1sam"_s, u"1 samuel"_s, u"1sa"_s}},
        {u"2 Samuel"_s, {u"2sam"_s, u"2 samuel"_s, u"2sa"_s}},
        {u"1 Kings"_s, {u"1kgs"_s, u"1 kings"_s, u"1ki"_s}},
        {u"2 Kings"_s, {u"2kgs"_s, u"2 kings"_s, u"2ki"_s}},
        {u"1 Chronicles"_s, {u"1chr"_s, u"1 chronicles"_s, u"1ch"_s}},
        {u"2 Chronicles"_s, {u"2chr"_s, u"2 chronicles"_s, u"2ch"_s}},
        {u"Ezra"_s, {u"ezra"_s, u"ezr"_s}},
        {u"Nehemiah"_s, {u"neh"_s, u"ne"_s, u"nehemiah"_s}},
        {u"Esther"_s, {u"esth"_s, u"est"_s, u"esther"_s}},
        {u"Job"_s, {u"job"_s}},
        {u"Psalms"_s, {u"ps"_s, u"psa"_s, u"psalm"_s, u"psalms"_s}},
        {u"Proverbs"_s, {u"prov"_s, u"pr"_s, u"prv"_s, u"proverbs"_s}},
        {u"Ecclesiastes"_s, {u"eccl"_s, u"ecc"_s, u"ec"_s, u"ecclesiastes"_s}},
        {u"Song of Solomon"_s,
         {u"song"_s, u"sos"_s, u"ss"_s, u"song of solomon"_s, u"song of songs"_s}},
        {u"Isaiah"_s, {u"isa"_s, u"is"_s, u"isaiah"_s}},
        {u"Jeremiah"_s, {u"jer"_s, u"je"_s, u"jeremiah"_s}},
        {u"Lamentations"_s, {u"lam"_s, u"la"_s, u"lamentations"_s}},
        {u"Ezekiel"_s, {u"ezek"_s, u"eze"_s, u"ezk"_s, u"ezekiel"_s}},
        {u"Daniel"_s, {u"dan"_s, u"da"_s, u"dn"_s, u"daniel"_s}},
        {u"Hosea"_s, {u"hos"_s, u"ho"_s, u"hosea"_s}},
        {u"Joel"_s, {u"joel"_s, u"jl"_s}},
        {u"Amos"_s, {u"amos"_s, u"am"_s}},
        {u"Obadiah"_s, {u"obad"_s, u"ob"_s, u"obadiah"_s}},
        {u"Jonah"_s, {u"jonah"_s, u"jon"_s, u"jnh"_s}},
        {u"Micah"_s, {u"mic"_s, u"mi"_s, u"micah"_s}},
        {u"Nahum"_s, {u"nah"_s, u"na"_s, u"nahum"_s}},
        {u"Habakkuk"_s, {u"hab"_s, u"habakkuk"_s}},
        {u"Zephaniah"_s, {u"zeph"_s, u"zep"_s, u"zephaniah"_s}},
        {u"Haggai"_s, {u"hag"_s, u"haggai"_s}},
        {u"Zechariah"_s, {u"zech"_s, u"zec"_s, u"zechariah"_s}},
        {u"Malachi"_s, {u"mal"_s, u"malachi"_s}},
        {u"Matthew"_s, {u"matt"_s, u"mt"_s, u"mat"_s, u"matthew"_s}},
        {u"Mark"_s, {u"mark"_s, u"mk"_s, u"mr"_s}},
        {u"Luke"_s, {u"luke"_s, u"lk"_s, u"lu"_s}},
        {u"John"_s, {u"john"_s, u"jn"_s, u"joh"_s}},
        {u"Acts"_s, {u"acts"_s, u"ac"_s}},
        {u"Romans"_s, {u"rom"_s, u"ro"_s, u"romans"_s}},
        {u"1 Corinthians"_s, {u"1cor"_s, u"1 corinthians"_s, u"1co"_s}},
        {u"2 Corinthians"_s, {u"2cor"_s, u"2 corinthians"_s, u"2co"_s}},
        {u"Galatians"_s, {u"gal"_s, u"ga"_s, u"galatians"_s}},
        {u"Ephesians"_s, {u"eph"_s, u"ephesians"_s}},
        {u"Philippians"_s, {u"phil"_s, u"php"_s, u"philippians"_s}},
        {u"Colossians"_s, {u"col"_s, u"colossians"_s}},
        {u"1 Thessalonians"_s, {u"1thess"_s, u"1 thessalonians"_s, u"1th"_s}},
        {u"2 Thessalonians"_s, {u"2thess"_s, u"2 thessalonians"_s, u"2th"_s}},
        {u"1 Timothy"_s, {u"1tim"_s, u"1 timothy"_s, u"1ti"_s}},
        {u"2 Timothy"_s, {u"2tim"_s, u"2 timothy"_s, u"2ti"_s}},
        {u"Titus"_s, {u"tit"_s, u"ti"_s, u"titus"_s}},
        {u"Philemon"_s, {u"phlm"_s, u"phm"_s, u"philemon"_s}},
        {u"Hebrews"_s, {u"heb"_s, u"hebrews"_s}},
        {u"James"_s, {u"jas"_s, u"jm"_s, u"james"_s}},
        {u"1 Peter"_s, {u"1pet"_s, u"1 peter"_s, u"1pe"_s}},
        {u"2 Peter"_s, {u"2pet"_s, u"2 peter"_s, u"2pe"_s}},
        {u"1 John"_s, {u"1john"_s, u"1 john"_s, u"1jn"_s}},
        {u"2 John"_s, {u"2john"_s, u"2 john"_s, u"2jn"_s}},
        {u"3 John"_s, {u"3john"_s, u"3 john"_s, u"3jn"_s}},
        {u"Jude"_s, {u"jude"_s}},
        {u"Revelation"_s, {u"rev"_s, u"re"_s, u"revelation"_s, u"revelations"_s}},
        };
        // Each key maps to one book; QHash::insert replaces, so a key listed under two books would
        // keep the later one.
        QHash<QString, QString> map;
        for (const auto& [book, keys] : byBook)
            for (const QString& key : keys) map.insert(key, book);
        return map;
    }();
    return aliases;
}

QString normalizeBookToken(QStringView token) {
    // Worked example: "II  Kgs." becomes "ii  kgs", then collapses to "ii kgs", and the numeral
    // turns it into "2 kgs".
    QString text = token.toString().toLower().trimmed();
    text.remove(u'.');
    text = lex::collapseBlanks(text);
    // The || chain replaces at most one numeral. The trailing-space rule means "iii john" cannot
    // also match "ii" or "i".
    replaceLeadingWord(text, u"iii", u"3") || replaceLeadingWord(text, u"ii", u"2") ||
        replaceLeadingWord(text, u"i", u"1");
    // Ordinals are checked after numerals, so "1st john" becomes "1 john".
    replaceLeadingWord(text, u"3rd", u"3") || replaceLeadingWord(text, u"2nd", u"2") ||
        replaceLeadingWord(text, u"1st", u"1");
    return text;
}

QStringList matchBooks(QStringView token) {
    const QString n = normalizeBookToken(token);
    // The compact form lets "1 sam" find the alias key "1sam" and the name form "1samuel".
    const QString c = QString(n).remove(u' ');
    // A token of full stops and blanks normalises to blanks, which every
    // name would start with; it names no book.
    if (c.isEmpty()) return {};

    QStringList matches;
    const auto& aliases = bookAliases();
    // The exact normalised form is tried first, then the compact one.
    auto alias = aliases.constFind(n);
    if (alias == aliases.cend()) alias = aliases.constFind(c);
    if (alias != aliases.cend()) matches.append(*alias);

    for (const BookForms& book : bookForms()) {
        // Prefix matching lets short tokens name several books. For example, "jo" has no alias and
        // matches Joshua, Job, Joel, Jonah and John, in canon order.
        const bool hit = book.lower == n || book.lowerCompact == c || book.lower.startsWith(n) ||
                         book.lowerCompact.startsWith(c);
        // A book already added as the alias hit is not added again, so the alias hit stays first.
        if (hit && !matches.contains(book.name)) matches.append(book.name);
    }
    return matches;
}

// Example: "1 John 3:16" skips the blank after "1" because "J" follows it, then cuts at the next
// blank, giving book "1 John", rest "3:16" and separator " ".
ScriptureQuerySplit splitScriptureQuery(QStringView query) {
    qsizetype start = 0;
    while (start < query.size() && lex::isBlank(query[start])) ++start;
    const QStringView text = query.mid(start);
    const qsizetype size = text.size();

    // The shortest book part that is followed by blanks and then a digit.
    for (qsizetype i = 1; i < size; ++i) {
        if (!lex::isBlank(text[i])) continue;
        qsizetype j = i;
        while (j < size && lex::isBlank(text[j])) ++j;
        if (j < size && lex::isDigit(text[j]))
            return {text.left(i).toString(), text.mid(j).toString(), text.mid(i, j - i).toString()};
        // The loop jumps past the whole blank run, which was just checked.
        i = j - 1;
    }

    qsizetype end = size;
    while (end > 0 && lex::isBlank(text[end - 1])) --end;
    if (end < size && end > 0)
        return {text.left(end).toString(), QString(), text.mid(end).toString()};
    // No digit group and no trailing blank, as in "jo": the rest is nothing.
    return {text.toString(), std::nullopt, QString()};
}

std::optional<BookCompletion> inferBookCompletion(QStringView query) {
    const ScriptureQuerySplit split = splitScriptureQuery(query);
    if (split.bookToken.isEmpty()) return std::nullopt;
    const QStringList matches = matchBooks(split.bookToken);
    if (matches.isEmpty()) return std::nullopt;

    const QString& first = matches.first();
    BookCompletion completion;
    // Several matches still give a completion, but isUnique tells callers it is only the first
    // one.
    completion.isUnique = matches.size() == 1;
    // Examples: "joh 3:16" becomes "John 3:16" with the typed separator kept, and "joh" becomes
    // "John " with one added space.
    completion.completedQuery =
        split.rest ? first + split.separator + *split.rest : first + u' ';
    // For "joh" the suffix is "n". An alias that is not a prefix of the name, such as "gn" for
    // Genesis, leaves the suffix empty.
    if (first.toLower().startsWith(split.bookToken.toLower()))
        completion.suffix = first.mid(split.bookToken.size());
    return completion;
}

}  // namespace scripture
