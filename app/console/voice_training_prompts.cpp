/*
 * Supplies the fixed list of training sentences and turns a sentence into the word form that
 * recorded takes are compared against. The list is built once, on the first call, and shared by
 * reference.
 */
#include "app/console/voice_training_prompts.h"

#include <QRegularExpression>

const QList<QString>& voiceTrainingPrompts() {
    // A function-local static is constructed once, thread-safely, so the returned reference stays
    // valid for the rest of the program.
    static const QList<QString> prompts{
        QStringLiteral("Turn with me to Deuteronomy chapter eight verse three."),
        QStringLiteral("Ecclesiastes twelve thirteen."),
        QStringLiteral("Good morning church, it is good to be together in the house of the Lord."),
        QStringLiteral("Lamentations three twenty three."),
        QStringLiteral("Second Thessalonians two fifteen."),
        QStringLiteral("Let us open our hearts as we read from the scriptures this morning."),
        QStringLiteral("Habakkuk three seventeen through nineteen."),
        QStringLiteral("Zephaniah one fourteen."),
        QStringLiteral("Haggai one five and Zechariah eight sixteen."),
        QStringLiteral("Before the sermon I want to welcome everyone who is visiting today."),
        QStringLiteral("Malachi four two."),
        QStringLiteral("Colossians two six."),
        QStringLiteral("Philippians one six."),
        QStringLiteral("The next verse tells us that God is faithful in every season of life."),
        QStringLiteral("Ephesians four thirty two."),
        QStringLiteral("Galatians six nine."),
        QStringLiteral("First Chronicles sixteen thirty four."),
        QStringLiteral("Revelation nineteen sixteen."),
        QStringLiteral("Psalm one hundred nineteen verse eleven."),
        QStringLiteral("Let us pray together, and then we will stand for the closing song."),
    };
    return prompts;
}

QString promptWords(const QString& prompt) {
    // Anything but the letters a to z, apostrophes and spaces becomes a space, so digits and
    // accented letters are dropped as well.
    static const QRegularExpression punctuation(QStringLiteral("[^a-z' ]"));
    // Lower-casing comes first so the character class only needs a to z, and simplified() then
    // collapses the runs of spaces: "Malachi four two." becomes "malachi four two".
    return prompt.toLower().replace(punctuation, QStringLiteral(" ")).simplified();
}
