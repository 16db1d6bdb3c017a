#pragma once
// The number text engine of the spin edit: float formatting by pattern,
// the "%s" substitution of unit names into a pattern, and the lenient
// parser of typed numbers. Every call takes its separators from the format
// settings it is given, never from the process's locale.
#include <QChar>
#include <QLocale>
#include <QString>

struct TQvFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    // The separators of a locale (the first character of each).
    static TQvFormatSettings FromLocale(const QLocale& locale);
};

// The float as the pattern shows it. Pattern characters: "0" a digit that is
// always shown, "#" a digit shown only when significant, "." the decimal
// separator (the first one), "," anywhere in the number: thousands
// separators; text in single or double quotes is copied; other characters
// are copied; up to three sections separated by ";" hold the patterns of
// positive, negative and zero values (an empty section takes the first);
// "E+", "E-", "e+" or "e-" with up to four "0" gives scientific notation
// (the sign always, or only when negative; the zeros are the least count of
// exponent digits) with as many integer digits as there are placeholders.
// Halves are rounded away from zero on the decimal digits of the value. An
// empty pattern gives the shortest general form (15 significant digits).
QString FormatFloat(const QString& pattern, double value, const TQvFormatSettings& settings);

// The pattern without its thousands separators (commas outside quotes).
QString PatternWithoutThousands(const QString& pattern);

// The pattern with every string placeholder ("%s", "%0:s", "%-8s", "%.3s")
// replaced by the argument it names (the arguments in order when no index
// is given); "%%" is a percent sign. Any other placeholder, or one that names
// a missing argument, raises EConvertError.
QString FormatStrings(const QString& pattern, const QStringList& arguments);

struct TQvParsedNumber {
    double Value = 0;
    QString UnitName;
};

// A typed number followed by a unit: the number part is the longest run of
// signs, digits, "." and "," and the separators of the settings (a space
// stands for the thousands separator when that is a no-break space); walking
// it from its end, thousands separators are dropped and the first other
// separator is the decimal one; anything that does not convert gives 0. The
// unit is the rest, without leading blanks.
TQvParsedNumber ParseNumberText(const QString& text, const TQvFormatSettings& settings);
