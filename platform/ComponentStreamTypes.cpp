/*
 * Helps the component reader and writer agree on the form of a value: it sorts Qt properties into
 * the kinds the stream knows, moves enum, flag and colour values of different widths through one
 * 64-bit integer, and converts between double, currency and the 10-byte extended. Both sides call
 * the same classification, so a change in it alters what is written and what is accepted together.
 * The functions keep no state; the conversions to currency report values out of range by throwing
 * EConvertError.
 */
#include "platform/ComponentStreamTypes.h"

#include "platform/Colors.h"
#include "platform/ComponentStream.h"
#include "platform/Exception.h"
#include "platform/Persistent.h"

#include <QMetaEnum>
#include <cmath>
#include <cstring>
#include <limits>

TPropKind PropKind(const QMetaProperty& prop)
{
    // Order matters: the two exact types come before the broad tests, and flags before enums
    // because Qt counts a flag type as an enum type too.
    const QMetaType type = prop.metaType();
    if (type == QMetaType::fromType<TColor>())
        return TPropKind::Color;
    if (type == QMetaType::fromType<TCurrency>())
        return TPropKind::Currency;
    if (prop.isFlagType())
        return TPropKind::Set;
    if (prop.isEnumType())
        return TPropKind::Enum;
    switch (type.id()) {
    case QMetaType::Bool: return TPropKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return TPropKind::Integer;
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return TPropKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float: return TPropKind::Float;
    case QMetaType::QString: return TPropKind::String;
    case QMetaType::QByteArray: return TPropKind::Bytes;
    default: break;
    }
    if (type.flags() & QMetaType::PointerToQObject)
        return TPropKind::Object;
    return TPropKind::Unsupported;
}

bool IsComponentReference(const QMetaProperty& prop)
{
    const QMetaObject* type = prop.metaType().metaObject();
    return prop.isWritable() && type && type->inherits(&TComponent::staticMetaObject);
}

int FirstStreamedProperty(const QMetaObject* metaObject)
{
    // The outermost ancestor that is not a Qt class declares the first
    // streamed property.
    int first = metaObject->propertyCount();
    // There is no break on a hit, so the outermost wins. If TB has offset 4, its base TA offset 1
    // and then QObject follows, first becomes 4, then 1. With only Qt classes it stays
    // propertyCount() and callers loop over nothing.
    for (const QMetaObject* m = metaObject; m; m = m->superClass())
        if (m->className()[0] != 'Q')
            first = m->propertyOffset();
    return first;
}

int64_t EnumLikeValue(const QVariant& value)
{
    // The signed temporaries extend the sign, so a one-byte 0xFF gives -1; a width other than 1,
    // 2, 4 or 8 gives 0.
    const int size = static_cast<int>(value.metaType().sizeOf());
    switch (size) {
    case 1: {
        int8_t v;
        std::memcpy(&v, value.constData(), 1);
        return v;
    }
    case 2: {
        int16_t v;
        std::memcpy(&v, value.constData(), 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, value.constData(), 4);
        return v;
    }
    case 8: {
        int64_t v;
        std::memcpy(&v, value.constData(), 8);
        return v;
    }
    default: return 0;
    }
}

QVariant MakeEnumLike(const QMetaType& type, int64_t value)
{
    const auto size = type.sizeOf();
    const int8_t v8 = static_cast<int8_t>(value);
    const int16_t v16 = static_cast<int16_t>(value);
    const int32_t v32 = static_cast<int32_t>(value);
    // QVariant copies as many bytes as the type is wide, so the pointer must lead to a variable of
    // that width; the locals live until the copy is made.
    const void* data = size == 1   ? static_cast<const void*>(&v8)
                       : size == 2 ? static_cast<const void*>(&v16)
                       : size == 4 ? static_cast<const void*>(&v32)
                                   : static_cast<const void*>(&value);
    return QVariant(type, data);
}

void DoubleToExtended(double value, uint8_t bytes[10])
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    const uint16_t sign = (bits >> 63) ? 0x8000 : 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    uint16_t exp80 = 0;
    uint64_t mantissa = 0;
    if (exponent == 0x7FF) { // infinity and NaN
        exp80 = 0x7FFF;
        mantissa = (uint64_t(1) << 63) | (fraction << 11);
    } else if (exponent != 0) {
        // Changes the exponent bias: 1.5 has exponent 1023, stored as 16383, and its fraction,
        // shifted by 11 under the explicit leading bit, gives the mantissa 0xC000000000000000.
        exp80 = static_cast<uint16_t>(exponent - 1023 + 16383);
        mantissa = (uint64_t(1) << 63) | (fraction << 11);
    } else if (fraction != 0) { // subnormal double: normal as an extended
        int e = 1 - 1023;
        mantissa = fraction << 11;
        // Shifts until the leading bit is set. The smallest double has fraction 1, so the mantissa
        // 2^11 takes 52 turns and e ends at -1074.
        while (!(mantissa >> 63)) {
            mantissa <<= 1;
            --e;
        }
        exp80 = static_cast<uint16_t>(e + 16383);
    }
    std::memcpy(bytes, &mantissa, 8);
    exp80 |= sign;
    std::memcpy(bytes + 8, &exp80, 2);
}

double ExtendedToDouble(const uint8_t bytes[10])
{
    uint64_t mantissa;
    uint16_t exp80;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&exp80, bytes + 8, 2);
    const bool negative = exp80 & 0x8000;
    const int exponent = exp80 & 0x7FFF;
    double result;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit leading bit; what is left tells infinity from NaN.
        result = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (mantissa == 0) {
        result = 0.0;
    } else {
        // value = mantissa * 2^(e - 63); the conversion of the 64-bit
        // mantissa rounds to nearest, ldexp scales exactly.
        const int e = (exponent == 0 ? 1 : exponent) - 16383;
        result = std::ldexp(static_cast<double>(mantissa), e - 63);
    }
    return negative ? -result : result;
}

// The x87 extended is this platform's long double; the stream's 10 bytes are
// its first 10 bytes.
static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 extended");

void CurrencyToExtended(int64_t tenThousandths, uint8_t bytes[10])
{
    // 12345 becomes 1.2345, which binary cannot hold exactly; the rounding in ExtendedToCurrency
    // brings it back to 12345.
    const long double value = static_cast<long double>(tenThousandths) / 10000.0L;
    std::memcpy(bytes, &value, 10);
}

int64_t ExtendedToCurrency(const uint8_t bytes[10])
{
    long double value = 0;
    std::memcpy(&value, bytes, 10);
    value *= 10000.0L;
    // Written as a negation so that NaN, which fails both comparisons, also throws; llroundl then
    // gets a value that fits 64 bits.
    if (!(value > -9.2233720368547758e18L && value < 9.2233720368547758e18L))
        throw EConvertError("Currency value out of range");
    return std::llroundl(value);
}

TCurrency TCurrency::FromDouble(double value)
{
    const double scaled = std::round(value * 10000.0);
    if (!(scaled > -9.2233720368547758e18 && scaled < 9.2233720368547758e18))
        throw EConvertError("Currency value out of range");
    return TCurrency{static_cast<int64_t>(scaled)};
}
