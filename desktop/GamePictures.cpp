/*
 * Ties the game's picture ids to the card art and plans how they are drawn. MakeTable translates
 * the catalogue's levels and types into faces once, and the drawing and writing functions share
 * that table. For the table screen, TablePictureJobs splits the work into small jobs that
 * RunPictureJob carries out one by one, so a caller can spread them over time;
 * PrepareTablePictures runs them all at once.
 */
#include "desktop/GamePictures.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/sdl/art/CardArt.h"
#include "table/Catalogue.h"
#include "table/TableLayout.h"

namespace pelmora::sdl {

namespace {

art::FaceKind KindOf(int id) {
    using art::FaceKind;
    const int level = kCardLevel[static_cast<std::size_t>(id)];
    const int code = kTypeLevel[static_cast<std::size_t>(id)];
    // Bonus cards are settled first, since their level 2 would otherwise match the plain double
    // skin below.
    if (IsBonusCard(id)) return level == 2 ? FaceKind::BonusDoubleSkin : FaceKind::Bonus;
    if (level == 20) return FaceKind::Light;
    if (level == 10) return FaceKind::Animal;
    if (level == 5) {
        if (code == 4) return FaceKind::RedRibbon;
        if (code == 5) return FaceKind::BlueRibbon;
        if (code == 1) return FaceKind::GrassRibbon;
        // A ribbon whose type is not 4, 5 or 1 belongs to no set and is drawn plain.
        return FaceKind::PlainRibbon;
    }
    if (level == 2) return FaceKind::DoubleSkin;
    return FaceKind::Skin;
}

// The catalogue's row of bonus cards is the art's.
static_assert(MonthOf(kCardCount - 1) == art::kBonusMonth);

PictureTable MakeTable() {
    PictureTable table;
    for (int id = 0; id < kCardCount; ++id) {
        art::CardFace face;
        face.month = MonthOf(id);
        face.kind = KindOf(id);
        // Relies on ids running month by month in fours: id 6 is place 2 of its month.
        face.place = id % 4;
        // Marks only an animal card that may also count as a double skin; cards whose kind is
        // already DoubleSkin stay unmarked.
        face.doubleSkinToo = face.kind == art::FaceKind::Animal && IsDoubleSkin(id);
        table.Set(id, face);
    }
    table.Set(kCardBack, art::TableArt::CardBack);
    table.Set(kPicHintPlayable, art::TableArt::HintPlayable);
    table.Set(kPicHintNone, art::TableArt::HintNone);
    table.Set(kPicIconPlayer, art::TableArt::IconPlayer);
    table.Set(kPicIconEmptySlot, art::TableArt::IconEmptySlot);
    table.Set(kPicBackground, art::TableArt::Felt);
    return table;
}

}  // namespace

const PictureTable& GamePictureTable() {
    // Built on first use and constant afterwards, so references to it stay valid for the run.
    static const PictureTable table = MakeTable();
    return table;
}

SDL_Surface* DrawGamePicture(int id, int w, int h) { return GamePictureTable().Draw(id, w, h); }

SDL_Surface* DrawGamePictureRows(int id, int w, int h, int rowBegin, int rowEnd) {
    return GamePictureTable().DrawRows(id, w, h, rowBegin, rowEnd);
}

std::vector<PictureJob> TablePictureJobs(int viewportW, int viewportH) {
    // The view is 10.8 units high, so 1080 pixels give 100 per unit and the first size below
    // becomes 120 x 192. Sizes are rounded and never fall below 1 pixel.
    float ppu = static_cast<float>(viewportH) / 10.8f;
    auto px = [ppu](float units) { return std::max(1, static_cast<int>(std::lround(units * ppu))); };
    const float kOpponentHand = 0.62f, kPile = 0.6f;  // the scales of the layout's hand and piles
    std::vector<SDL_Point> cardSizes = {{px(1.2f), px(1.92f)},
                                        {px(kCardWidth), px(kCardHeight)},
                                        {px(kCardWidth * kOpponentHand), px(kCardHeight * kOpponentHand)},
                                        {px(kCardWidth * kPile), px(kCardHeight * kPile)}};
    std::vector<PictureJob> jobs;
    // The felt, a band of rows at a time.
    const int feltW = std::max(1, viewportW), feltH = std::max(1, viewportH);
    // At least one row, even when a single row holds more pixels than kPixelsPerJob; otherwise the
    // loop below would not advance.
    const int bandRows = std::max(1, kPixelsPerJob / feltW);
    for (int y = 0; y < feltH; y += bandRows) jobs.push_back({kPicBackground, {feltW, feltH}, y, std::min(feltH, y + bandRows)});
    // The hand's size first, then the dialog's, the opponent's hand's and the piles'.
    std::swap(cardSizes[0], cardSizes[1]);
    for (SDL_Point s : cardSizes)
        for (int id : GamePictureTable().CardIds()) jobs.push_back({id, s});
    for (int id : {kPicHintPlayable, kPicHintNone}) jobs.push_back({id, {px(0.8f), px(0.16f)}});
    return jobs;
}

void RunPictureJob(PictureCache& cache, const PictureJob& job) {
    // An empty row range means the whole picture, as for the card and hint jobs, which name no
    // rows.
    if (job.rowEnd > job.rowBegin)
        cache.PrepareRows(job.id, job.size.x, job.size.y, job.rowBegin, job.rowEnd);
    else
        cache.Prepare({job.id}, {job.size});
}

void PrepareTablePictures(PictureCache& cache, int viewportW, int viewportH) {
    // Old pictures go first, since a new viewport changes the sizes asked for.
    cache.Clear();
    for (const PictureJob& job : TablePictureJobs(viewportW, viewportH)) RunPictureJob(cache, job);
}

bool WriteGamePictures(const std::string& dir, int widthPx, int heightPx) {
    const PictureTable& table = GamePictureTable();
    std::vector<NamedPicture> named;
    for (int id : table.Ids()) {
        std::string n = std::to_string(id);
        // Padded to two digits so that the files sort by id: 7 becomes card_07. Ids past the card
        // back get the pic_ prefix.
        if (n.size() < 2) n = "0" + n;
        named.push_back({(id <= kCardBack ? "card_" : "pic_") + n, *table.Find(id)});
    }
    const CardArt art;
    return art.WritePictures(dir, named, widthPx, heightPx);
}

}  // namespace pelmora::sdl
