#pragma once
// What the card art can draw, in the terms of a flower-card deck: a card face by its month, its
// kind and its place among the month's cards, the back, and the table's other pictures. Whoever
// shows the pictures says which description goes with which of its picture numbers.
#include <variant>

namespace pelmora::art {

// What a face shows besides its month's plant: a Light with its 光 mark, an animal, one of the
// ribbons, a Skin, or one of the bonus cards.
enum class FaceKind {
    Light,
    Animal,
    RedRibbon,    // the poem ribbons, with writing
    BlueRibbon,
    GrassRibbon,
    PlainRibbon,
    Skin,
    DoubleSkin,
    BonusDoubleSkin,  // a bonus card worth two Skins: the 쌍피 badge
    Bonus,            // the plain bonus card: a "+" and BONUS
};

constexpr int kBonusMonth = 12;  // the bonus cards' row of the deck: no month of the year

struct CardFace {
    int month = 0;  // 0 January .. 11 December; kBonusMonth for the bonus cards
    FaceKind kind = FaceKind::Skin;
    int place = 0;  // 0..3 among the month's cards: the two Skins of a month are not the same picture
    bool doubleSkinToo = false;  // an animal that also counts as a double Skin carries that badge

    bool operator==(const CardFace&) const = default;
};

// The pictures that are not card faces. The back is laid out like a face; the hint marks and the
// icons are centred in their box; the felt fills it.
enum class TableArt { CardBack, HintPlayable, HintNone, IconPlayer, IconEmptySlot, Felt };

using Picture = std::variant<CardFace, TableArt>;

// Whether a picture is drawn on the card's own 5:8 shape (a face or the back).
inline bool IsCardShaped(const Picture& p) {
    return std::holds_alternative<CardFace>(p) || std::get<TableArt>(p) == TableArt::CardBack;
}

}  // namespace pelmora::art
