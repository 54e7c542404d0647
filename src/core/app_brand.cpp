/*
 * Holds the fixed table of seven skins, each with its wording, colours, background and theme
 * inputs, and finds a skin by text id or by style. Five skins are put together by _standard from a
 * StandardWording and a Look, while the kavrel and tiraske skins fill their fields by hand. The
 * table is built on the first call of all(), and byId and of hand out references into it, so they
 * stay valid while the program runs. The position of a skin in the table matters: the first one is
 * the default, and of uses the style's numeric value as the index.
 */
#include "app_brand.h"

#include <array>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

QColor rgb(QRgb value)
{
    // QColor::fromRgb ignores the alpha byte and gives an opaque colour, so six-digit values such
    // as 0x4682B4 are enough. With fromRgba the same value would be fully transparent.
    return QColor::fromRgb(value);
}

} // namespace

// The wording a standard skin writes itself; `_standard` derives the rest.
struct AppBrands::StandardWording
{
    // Feeds three fields of the finished skin: the app name, the console title and, behind "登录 ",
    // the login title.
    QString appName;
    // The initialisers in all() name these fields, and C++ requires them in declaration order, so
    // moving a field here means moving it in each standard skin as well. A field left out there
    // still compiles and becomes an empty string.
    QString materializeTab;
    QString recallTab;
    QString compendiumTab;
    QString galleryTab;
    QString collectionsTitle;
    QString materializeTitle;
    QString recallTitle;
    QString compendiumTitle;
    QString galleryTitle;
    QString materializePromptLabel;
    QString recallPromptLabel;
    QString materializePromptHint;
    QString recallPromptHint;
    QString materializeQuotaLabel;
    QString recallQuotaLabel;
    QString materializeAction;
    QString recallAction;
    QString materializeBusy;
    QString recallBusy;
    QString materializeVerb;
    QString recallVerb;
    QString compendiumEmpty;
    QString recallPickHint;
};

// Colours, background and theme inputs of a standard skin.
struct AppBrands::Look
{
    // As with the wording, the order of these members binds the initialisers in all(). A colour
    // left out there would be an invalid QColor.
    QColor accent;
    QColor secondaryAccent;
    QColor tertiaryAccent;
    QColor softAccent;
    // Each skin in the table names its picture after its own id, for example
    // assets/backgrounds/halvor.svg for "halvor".
    QString backgroundAsset;
    QColor backgroundTint;
    qreal tintOpacity = 0;
    // Given separately and not derived from the accents above, so a changed accent must be
    // repeated here where the two should agree. They may also differ: the quenfield skin has the
    // accent 0x5B7CFA but passes 0x7EA2FF to its theme.
    ThemeInputs theme;
};

// Gives the text form of the style, the key that byId compares against. Renaming an id makes byId
// answer the old text with the default skin. There is no default case, so compilers that check
// switches over enums can point out a style that has no id yet.
QString AppBrand::id() const
{
    switch (style) {
    case BrandStyle::kavrel:
        return u"kavrel"_s;
    case BrandStyle::halvor:
        return u"halvor"_s;
    case BrandStyle::quenfield:
        return u"quenfield"_s;
    case BrandStyle::brisken:
        return u"brisken"_s;
    case BrandStyle::pellow:
        return u"pellow"_s;
    case BrandStyle::morlan:
        return u"morlan"_s;
    case BrandStyle::tiraske:
        return u"tiraske"_s;
    }
    // The style must be one of the cases above. Reaching this point is undefined behaviour, so the
    // return below it is no fallback to rely on.
    Q_UNREACHABLE();
    return u"kavrel"_s;
}

// Copies the wording and the look field by field and adds the parts that the standard skins share:
// the login and console titles, the two failure titles and the card radius. A field newly added to
// StandardWording or Look has no effect until it is copied here as well. loginChips is not set, so
// it keeps the default of AppBrand.
AppBrand AppBrands::_standard(BrandStyle style, const StandardWording &words, const Look &look)
{
    AppBrand brand;
    brand.style = style;
    brand.appName = words.appName;
    // For the halvor skin this gives "登录 翠林绘苑".
    brand.loginTitle = u"登录 "_s + words.appName;
    brand.materializeTab = words.materializeTab;
    brand.recallTab = words.recallTab;
    brand.compendiumTab = words.compendiumTab;
    brand.galleryTab = words.galleryTab;
    brand.collectionsTitle = words.collectionsTitle;
    brand.materializeTitle = words.materializeTitle;
    brand.recallTitle = words.recallTitle;
    brand.compendiumTitle = words.compendiumTitle;
    brand.galleryTitle = words.galleryTitle;
    brand.materializePromptLabel = words.materializePromptLabel;
    brand.recallPromptLabel = words.recallPromptLabel;
    brand.materializePromptHint = words.materializePromptHint;
    brand.recallPromptHint = words.recallPromptHint;
    brand.materializeQuotaLabel = words.materializeQuotaLabel;
    brand.recallQuotaLabel = words.recallQuotaLabel;
    brand.materializeAction = words.materializeAction;
    brand.recallAction = words.recallAction;
    brand.materializeBusy = words.materializeBusy;
    brand.recallBusy = words.recallBusy;
    // The failure titles use the plain words for creating and editing pictures, not the skin's own
    // verbs. Only the two skins filled by hand have themed ones.
    brand.materializeFailedTitle = u"生图失败"_s;
    brand.recallFailedTitle = u"改图失败"_s;
    brand.materializeVerb = words.materializeVerb;
    brand.recallVerb = words.recallVerb;
    brand.compendiumEmpty = words.compendiumEmpty;
    brand.recallPickHint = words.recallPickHint;
    // The console carries the bare app name, so a standard skin cannot give it a title of its own
    // without a new field in StandardWording.
    brand.consoleTitle = words.appName;
    brand.accent = look.accent;
    brand.secondaryAccent = look.secondaryAccent;
    brand.tertiaryAccent = look.tertiaryAccent;
    brand.softAccent = look.softAccent;
    brand.backgroundAsset = look.backgroundAsset;
    brand.backgroundTint = look.backgroundTint;
    brand.tintOpacity = look.tintOpacity;
    // One radius for the standard skins; the kavrel skin uses 22 and the tiraske skin 4.
    brand.cardRadius = 8;
    brand.theme = look.theme;
    return brand;
}

// The default skin: a sanctuary of spells, where images are chanted and edits turn time back.
AppBrand AppBrands::_kavrel()
{
    // Filled by hand because several values do not fit what _standard derives: the login title has
    // no "登录 " in front, the console and failure titles are themed, there are login chips and the
    // card radius is larger.
    AppBrand brand;
    brand.style = BrandStyle::kavrel;
    brand.appName = u"Kavrel"_s;
    brand.loginTitle = u"Kavrel"_s;
    brand.materializeTab = u"咏唱"_s;
    brand.recallTab = u"回归"_s;
    brand.compendiumTab = u"记忆回廊"_s;
    brand.galleryTab = u"圣域画廊"_s;
    brand.collectionsTitle = u"契约珍藏"_s;
    brand.materializeTitle = u"魔法终端 - 咏唱"_s;
    // Built from recallTab, giving "回归 - 改图". The tab name must be assigned before this line, or
    // the title would begin with an empty string.
    brand.recallTitle = brand.recallTab + u" - 改图"_s;
    brand.compendiumTitle = u"记忆回廊 - 历史"_s;
    brand.galleryTitle = u"圣域画廊 - 广场"_s;
    brand.materializePromptLabel = u"编写咒文 (Spells)"_s;
    brand.recallPromptLabel = u"修正咒文 (Edit Prompt)"_s;
    brand.materializePromptHint = u"描述你想要咏唱出的景象..."_s;
    brand.recallPromptHint = u"根据原图写下回归意图..."_s;
    brand.materializeQuotaLabel = u"生图玛那"_s;
    brand.recallQuotaLabel = u"改图玛那"_s;
    brand.materializeAction = u"开始咏唱"_s;
    // Also derived from the tab name and reads "开始回归".
    brand.recallAction = u"开始"_s + brand.recallTab;
    brand.materializeBusy = u"正在与世界根源沟通..."_s;
    brand.recallBusy = u"时间回溯中..."_s;
    brand.materializeFailedTitle = u"咏唱失败"_s;
    // The word is written out here and in recallPickHint, while the title, action and verb follow
    // recallTab. A renamed tab therefore needs these two changed by hand.
    brand.recallFailedTitle = u"回归失败"_s;
    brand.materializeVerb = u"咏唱"_s;
    brand.recallVerb = brand.recallTab;
    brand.compendiumEmpty = u"回廊空空如也"_s;
    brand.recallPickHint = u"点击选择需要回归的原图"_s;
    brand.consoleTitle = u"贤者议会 - 控制台"_s;
    // No other skin in the table fills loginChips.
    brand.loginChips = {u"咏唱魔法"_s, u"回溯时光"_s, u"珍藏记忆"_s};
    brand.accent = rgb(0x4682B4);
    brand.secondaryAccent = rgb(0xD4AF37);
    brand.tertiaryAccent = rgb(0x7FFFD4);
    brand.softAccent = rgb(0xE6E6FA);
    brand.backgroundAsset = u"assets/backgrounds/kavrel.svg"_s;
    // The tint and its opacity belong together: 0.72 is on a scale where 1 would be fully opaque.
    brand.backgroundTint = rgb(0xF8FBFF);
    brand.tintOpacity = 0.72;
    brand.cardRadius = 22;
    // The values are matched by position, and the four colours have the same type, so a swapped
    // pair still compiles. Here the second repeats the accent and the third the soft accent,
    // whereas the other skins pass their secondary accent in third place.
    brand.theme = {ThemeBuilder::KavrelLight, rgb(0xFDFDFD), rgb(0x4682B4), rgb(0xE6E6FA), rgb(0xFDFDFD)};
    return brand;
}

// A holographic terminal: images are compiled from instructions and edits rebuild the data.
AppBrand AppBrands::_tiraske()
{
    // Filled by hand like the kavrel skin, with its own login, console and failure titles. All
    // values are literals and none is read back from the brand, so the assignments do not depend
    // on their order.
    AppBrand brand;
    brand.style = BrandStyle::tiraske;
    brand.appName = u"零域矩阵"_s;
    brand.loginTitle = u"接入零域"_s;
    brand.materializeTab = u"编译"_s;
    // The word is repeated as a literal in the recall title, labels, action, busy text, failure
    // title, verb and pick hint, so renaming this tab means changing each of them.
    brand.recallTab = u"重构"_s;
    brand.compendiumTab = u"存档"_s;
    brand.galleryTab = u"全息展厅"_s;
    brand.collectionsTitle = u"加密收藏"_s;
    brand.materializeTitle = u"编译核心 - 生图"_s;
    brand.recallTitle = u"重构模块 - 改图"_s;
    brand.compendiumTitle = u"数据存档 - 历史"_s;
    brand.galleryTitle = u"全息展厅 - 广场"_s;
    brand.materializePromptLabel = u"编译指令 (Prompt)"_s;
    brand.recallPromptLabel = u"重构指令 (Edit Prompt)"_s;
    brand.materializePromptHint = u"输入要编译成画面的指令..."_s;
    brand.recallPromptHint = u"输入对原图的重构指令..."_s;
    brand.materializeQuotaLabel = u"生图算力"_s;
    brand.recallQuotaLabel = u"改图算力"_s;
    brand.materializeAction = u"执行编译"_s;
    brand.recallAction = u"执行重构"_s;
    brand.materializeBusy = u"正在编译像素矩阵..."_s;
    brand.recallBusy = u"正在重构数据流..."_s;
    brand.materializeFailedTitle = u"编译失败"_s;
    brand.recallFailedTitle = u"重构失败"_s;
    brand.materializeVerb = u"编译"_s;
    brand.recallVerb = u"重构"_s;
    brand.compendiumEmpty = u"存档为空，等待写入"_s;
    brand.recallPickHint = u"点击载入要重构的原图"_s;
    brand.consoleTitle = u"零域主控台"_s;
    brand.accent = rgb(0x00D2FF);
    brand.secondaryAccent = rgb(0xFF9600);
    brand.tertiaryAccent = rgb(0x00FF99);
    // The soft accent is the same dark value as the first theme colour; the two are separate
    // literals and have to be changed together to stay equal.
    brand.softAccent = rgb(0x121212);
    brand.backgroundAsset = u"assets/backgrounds/tiraske.svg"_s;
    brand.backgroundTint = rgb(0x061417);
    brand.tintOpacity = 0.68;
    brand.cardRadius = 4;
    // Uses a theme builder of its own, while the standard skins choose between StandardLight and
    // StandardDark. The accent and secondary accent are repeated as the second and third colours.
    brand.theme = {ThemeBuilder::TiraskeDark, rgb(0x121212), rgb(0x00D2FF), rgb(0xFF9600), rgb(0x2A2A2A)};
    return brand;
}

// Gives a view of the skins in table order without copying them. The table is constant and lives
// as long as the program, so callers may keep the span or references to its elements.
std::span<const AppBrand> AppBrands::all()
{
    // Built on the first call, and the language guarantees that this happens once even when
    // threads arrive together. The size is written out: an eighth entry does not compile until it
    // is raised, while a removed entry would leave a default-constructed skin at the end. A new
    // skin also needs its enumerator, a case in AppBrand::id and the place in this list that
    // matches the enumerator's value.
    static const std::array<AppBrand, 7> brands{
        _kavrel(),

        // A forest grove: pictures grow from seeds, edits are grafted on, history is counted in rings.
        _standard(BrandStyle::halvor,
                  {
                      .appName = u"翠林绘苑"_s,
                      .materializeTab = u"培育"_s,
                      .recallTab = u"嫁接"_s,
                      .compendiumTab = u"年轮"_s,
                      .galleryTab = u"林荫画廊"_s,
                      .collectionsTitle = u"标本珍藏"_s,
                      .materializeTitle = u"苗圃 - 生图"_s,
                      .recallTitle = u"嫁接工坊 - 改图"_s,
                      .compendiumTitle = u"年轮 - 历史"_s,
                      .galleryTitle = u"林荫画廊 - 广场"_s,
                      .materializePromptLabel = u"播种描述"_s,
                      .recallPromptLabel = u"嫁接说明"_s,
                      .materializePromptHint = u"描述你想让种子长成的景象..."_s,
                      .recallPromptHint = u"写下想为原图嫁接的新枝..."_s,
                      .materializeQuotaLabel = u"生图露水"_s,
                      .recallQuotaLabel = u"改图露水"_s,
                      .materializeAction = u"播下种子"_s,
                      .recallAction = u"开始嫁接"_s,
                      .materializeBusy = u"种子正在破土而出..."_s,
                      .recallBusy = u"新枝正在与原木愈合..."_s,
                      .materializeVerb = u"培育"_s,
                      .recallVerb = u"嫁接"_s,
                      .compendiumEmpty = u"年轮里还没有刻下一圈"_s,
                      .recallPickHint = u"点击选择要嫁接的原图"_s,
                  },
                  {
                      .accent = rgb(0x2E8B57),
                      .secondaryAccent = rgb(0xC5892F),
                      .tertiaryAccent = rgb(0x4ECDC4),
                      .softAccent = rgb(0xF8F4E3),
                      .backgroundAsset = u"assets/backgrounds/halvor.svg"_s,
                      .backgroundTint = rgb(0xFFFEF6),
                      .tintOpacity = 0.7,
                      .theme = {ThemeBuilder::StandardLight, rgb(0xF8F9F0), rgb(0x2E8B57), rgb(0xC5892F),
                                rgb(0xFFFFFF)},
                  }),

        // A star sea: pictures condense from stardust, edits bend the light, history is a ship's log.
        _standard(BrandStyle::quenfield,
                  {
                      .appName = u"星海航图"_s,
                      .materializeTab = u"凝星"_s,
                      .recallTab = u"折光"_s,
                      .compendiumTab = u"航行日志"_s,
                      .galleryTab = u"星河展厅"_s,
                      .collectionsTitle = u"星辰收藏"_s,
                      .materializeTitle = u"凝星台 - 生图"_s,
                      .recallTitle = u"折光镜 - 改图"_s,
                      .compendiumTitle = u"航行日志 - 历史"_s,
                      .galleryTitle = u"星河展厅 - 广场"_s,
                      .materializePromptLabel = u"星图描述"_s,
                      .recallPromptLabel = u"折光指令"_s,
                      .materializePromptHint = u"描述你想从星海中凝聚的景象..."_s,
                      .recallPromptHint = u"写下想让原图折射出的变化..."_s,
                      .materializeQuotaLabel = u"生图星能"_s,
                      .recallQuotaLabel = u"改图星能"_s,
                      .materializeAction = u"开始凝星"_s,
                      .recallAction = u"开始折光"_s,
                      .materializeBusy = u"星尘正在汇聚成形..."_s,
                      .recallBusy = u"光束正在穿过棱镜..."_s,
                      .materializeVerb = u"凝星"_s,
                      .recallVerb = u"折光"_s,
                      .compendiumEmpty = u"航行日志还是一片空白"_s,
                      .recallPickHint = u"点击选择要折光的原图"_s,
                  },
                  {
                      .accent = rgb(0x5B7CFA),
                      .secondaryAccent = rgb(0xD0A43A),
                      .tertiaryAccent = rgb(0x5AD7FF),
                      .softAccent = rgb(0x14182A),
                      .backgroundAsset = u"assets/backgrounds/quenfield.svg"_s,
                      .backgroundTint = rgb(0x060A18),
                      .tintOpacity = 0.7,
                      .theme = {ThemeBuilder::StandardDark, rgb(0x080B16), rgb(0x7EA2FF), rgb(0xD0A43A),
                                rgb(0x161C30)},
                  }),

        // A tide garden: pictures surge in with the tide, edits wash back over them, history is a shell box.
        _standard(BrandStyle::brisken,
                  {
                      .appName = u"潮汐花园"_s,
                      .materializeTab = u"涌现"_s,
                      .recallTab = u"回潮"_s,
                      .compendiumTab = u"拾贝匣"_s,
                      .galleryTab = u"珊瑚长廊"_s,
                      .collectionsTitle = u"珍珠收藏"_s,
                      .materializeTitle = u"潮汐池 - 生图"_s,
                      .recallTitle = u"回潮湾 - 改图"_s,
                      .compendiumTitle = u"拾贝匣 - 历史"_s,
                      .galleryTitle = u"珊瑚长廊 - 广场"_s,
                      .materializePromptLabel = u"浪花描述"_s,
                      .recallPromptLabel = u"回潮说明"_s,
                      .materializePromptHint = u"描述你想让潮水带来的景象..."_s,
                      .recallPromptHint = u"写下希望潮水为原图带来的改变..."_s,
                      .materializeQuotaLabel = u"生图贝币"_s,
                      .recallQuotaLabel = u"改图贝币"_s,
                      .materializeAction = u"掀起浪潮"_s,
                      .recallAction = u"开始回潮"_s,
                      .materializeBusy = u"潮水正在涌来..."_s,
                      .recallBusy = u"浪花正在重塑沙滩..."_s,
                      .materializeVerb = u"涌现"_s,
                      .recallVerb = u"回潮"_s,
                      .compendiumEmpty = u"匣中还没有拾到贝壳"_s,
                      .recallPickHint = u"点击选择要回潮的原图"_s,
                  },
                  {
                      .accent = rgb(0x1B8C8F),
                      .secondaryAccent = rgb(0xE6A73A),
                      .tertiaryAccent = rgb(0x2ED3B7),
                      .softAccent = rgb(0xEAF3F2),
                      .backgroundAsset = u"assets/backgrounds/brisken.svg"_s,
                      .backgroundTint = rgb(0xF7FCFB),
                      .tintOpacity = 0.68,
                      .theme = {ThemeBuilder::StandardLight, rgb(0xF0F7F6), rgb(0x1B8C8F), rgb(0xE6A73A),
                                rgb(0xFFFFFF)},
                  }),

        // A forge: pictures are forged, edits are tempered, history is the foundry's ledger.
        _standard(BrandStyle::pellow,
                  {
                      .appName = u"炽焰熔炉"_s,
                      .materializeTab = u"锻造"_s,
                      .recallTab = u"淬炼"_s,
                      .compendiumTab = u"铸造录"_s,
                      .galleryTab = u"名匠殿堂"_s,
                      .collectionsTitle = u"珍品宝库"_s,
                      .materializeTitle = u"锻造台 - 生图"_s,
                      .recallTitle = u"淬火池 - 改图"_s,
                      .compendiumTitle = u"铸造录 - 历史"_s,
                      .galleryTitle = u"名匠殿堂 - 广场"_s,
                      .materializePromptLabel = u"锻造图纸"_s,
                      .recallPromptLabel = u"淬炼要求"_s,
                      .materializePromptHint = u"描述你想锻造出的作品..."_s,
                      .recallPromptHint = u"写下原图需要淬炼的地方..."_s,
                      .materializeQuotaLabel = u"生图熔金"_s,
                      .recallQuotaLabel = u"改图熔金"_s,
                      .materializeAction = u"开始锻造"_s,
                      .recallAction = u"开始淬炼"_s,
                      .materializeBusy = u"炉火正旺，铁锤叮当..."_s,
                      .recallBusy = u"淬火中，火花四溅..."_s,
                      .materializeVerb = u"锻造"_s,
                      .recallVerb = u"淬炼"_s,
                      .compendiumEmpty = u"铸造录里还没有作品"_s,
                      .recallPickHint = u"点击选择要淬炼的原图"_s,
                  },
                  {
                      .accent = rgb(0xE6C229),
                      .secondaryAccent = rgb(0xFF6B35),
                      .tertiaryAccent = rgb(0x42E8B4),
                      .softAccent = rgb(0x171717),
                      .backgroundAsset = u"assets/backgrounds/pellow.svg"_s,
                      .backgroundTint = rgb(0x090909),
                      .tintOpacity = 0.7,
                      .theme = {ThemeBuilder::StandardDark, rgb(0x0D0D0D), rgb(0xE6C229), rgb(0xFF6B35),
                                rgb(0x181818)},
                  }),

        // An old library: pictures are set down with the brush, edits restore them, history is the archive.
        _standard(BrandStyle::morlan,
                  {
                      .appName = u"古卷书阁"_s,
                      .materializeTab = u"落笔"_s,
                      .recallTab = u"修缮"_s,
                      .compendiumTab = u"卷宗"_s,
                      .galleryTab = u"万卷长廊"_s,
                      .collectionsTitle = u"珍本收藏"_s,
                      .materializeTitle = u"书案 - 生图"_s,
                      .recallTitle = u"修缮室 - 改图"_s,
                      .compendiumTitle = u"卷宗 - 历史"_s,
                      .galleryTitle = u"万卷长廊 - 广场"_s,
                      .materializePromptLabel = u"落笔题记"_s,
                      .recallPromptLabel = u"修缮批注"_s,
                      .materializePromptHint = u"描述你想在卷上描绘的景象..."_s,
                      .recallPromptHint = u"写下要为原图修缮的细节..."_s,
                      .materializeQuotaLabel = u"生图墨水"_s,
                      .recallQuotaLabel = u"改图墨水"_s,
                      .materializeAction = u"提笔落墨"_s,
                      .recallAction = u"开始修缮"_s,
                      .materializeBusy = u"墨迹正在纸上晕开..."_s,
                      .recallBusy = u"正在细心修补画卷..."_s,
                      .materializeVerb = u"落笔"_s,
                      .recallVerb = u"修缮"_s,
                      .compendiumEmpty = u"卷宗里尚无一页"_s,
                      .recallPickHint = u"点击选择要修缮的原图"_s,
                  },
                  {
                      .accent = rgb(0x7D4E2D),
                      .secondaryAccent = rgb(0xB86F32),
                      .tertiaryAccent = rgb(0x4E8F6A),
                      .softAccent = rgb(0xF4EFE7),
                      .backgroundAsset = u"assets/backgrounds/morlan.svg"_s,
                      .backgroundTint = rgb(0xFFFBF4),
                      .tintOpacity = 0.72,
                      .theme = {ThemeBuilder::StandardLight, rgb(0xF5F0E8), rgb(0x7D4E2D), rgb(0xB86F32),
                                rgb(0xFFFCF6)},
                  }),

        _tiraske(),
    };
    // The array converts to a span that only points at it. This works because the array is static;
    // a span over an ordinary local would dangle after the return.
    return brands;
}

// Looks through the table for an exact, case-sensitive match. A missing id, an unknown one and a
// differently cased one such as "Halvor" all give the default skin, so the caller has no failure
// to handle but also cannot tell that the id was not recognised.
const AppBrand &AppBrands::byId(const std::optional<QString> &id)
{
    const auto brands = all();
    if (id) {
        // The loop variable has to be a reference: the function returns it, and a copy would be
        // gone by the time the caller used it.
        for (const AppBrand &brand : brands) {
            if (brand.id() == *id)
                return brand;
        }
    }
    // The default is whatever stands first in the table, so _kavrel() must keep its place there.
    // The table is never empty, which front() requires.
    return brands.front();
}

// Goes straight to the entry by number, without comparing styles. Each skin must therefore stand
// at the index equal to its enumerator's value: quenfield is third in the table, so its value has
// to be 2. Reordering either side alone would return the wrong skin without an error.
const AppBrand &AppBrands::of(BrandStyle style)
{
    // The span does not promise a range check on this access, so the style has to be a real
    // enumerator with an entry in the table.
    return all()[static_cast<std::size_t>(style)];
}

} // namespace kavrel
