// The picker's tables: the categories in display order and the searchable emojis with their keywords.
#include "ui/kit/emoji_table.h"

namespace quenli::ui::kit {

namespace {

// Position in this array is position in the grid, since shownEmojis appends the entries from front
// to back. Each element has to be one whole emoji, because each becomes one string of the
// resulting list. The entry written as U+2620 followed by U+FE0F is therefore a single element of
// two code points, and splitting it would produce a cell holding only an invisible selector.
constexpr std::u16string_view kSmileys[]
    = { u"\U0001F600", u"\U0001F603", u"\U0001F604", u"\U0001F601", u"\U0001F606", u"\U0001F605", u"\U0001F923",
          u"\U0001F602", u"\U0001F642", u"\U0001F643", u"\U0001F609", u"\U0001F60A", u"\U0001F607", u"\U0001F970",
          u"\U0001F60D", u"\U0001F929", u"\U0001F618", u"\U0001F617", u"\U0001F61A", u"\U0001F619", u"\U0001F972",
          u"\U0001F60B", u"\U0001F61B", u"\U0001F61C", u"\U0001F92A", u"\U0001F61D", u"\U0001F911", u"\U0001F917",
          u"\U0001F92D", u"\U0001F92B", u"\U0001F914", u"\U0001FAE1", u"\U0001F910", u"\U0001F928", u"\U0001F610",
          u"\U0001F611", u"\U0001F636", u"\U0001FAE5", u"\U0001F60F", u"\U0001F612", u"\U0001F644", u"\U0001F62C",
          u"\U0001F925", u"\U0001F60C", u"\U0001F614", u"\U0001F62A", u"\U0001F924", u"\U0001F634", u"\U0001F637",
          u"\U0001F912", u"\U0001F915", u"\U0001F922", u"\U0001F92E", u"\U0001F975", u"\U0001F976", u"\U0001F974",
          u"\U0001F635", u"\U0001F92F", u"\U0001F920", u"\U0001F973", u"\U0001F978", u"\U0001F60E", u"\U0001F913",
          u"\U0001F9D0", u"\U0001F615", u"\U0001FAE4", u"\U0001F61F", u"\U0001F641", u"\U0001F62E", u"\U0001F62F",
          u"\U0001F632", u"\U0001F633", u"\U0001F97A", u"\U0001F979", u"\U0001F626", u"\U0001F627", u"\U0001F628",
          u"\U0001F630", u"\U0001F625", u"\U0001F622", u"\U0001F62D", u"\U0001F631", u"\U0001F616", u"\U0001F623",
          u"\U0001F61E", u"\U0001F613", u"\U0001F629", u"\U0001F62B", u"\U0001F971", u"\U0001F624", u"\U0001F621",
          u"\U0001F620", u"\U0001F92C", u"\U0001F608", u"\U0001F47F", u"\U0001F480", u"\u2620\uFE0F", u"\U0001F4A9",
          u"\U0001F921", u"\U0001F479", u"\U0001F47A", u"\U0001F47B", u"\U0001F47D", u"\U0001F47E", u"\U0001F916" };

// Some entries end in U+FE0F and others, such as U+270B, stand bare. The selector asks for the
// emoji form of a character that Unicode shows as text by default, so U+270C without it could be
// drawn as a monochrome sign. Keep the selector when moving or copying an entry, also into
// kSearch, so that the same emoji is the same string wherever it is listed.
constexpr std::u16string_view kGestures[] = { u"\U0001F44B", u"\U0001F91A", u"\U0001F590\uFE0F", u"\u270B",
    u"\U0001F596", u"\U0001FAF1", u"\U0001FAF2", u"\U0001FAF3", u"\U0001FAF4", u"\U0001F44C", u"\U0001F90C",
    u"\U0001F90F", u"\u270C\uFE0F", u"\U0001F91E", u"\U0001FAF0", u"\U0001F91F", u"\U0001F918", u"\U0001F919",
    u"\U0001F448", u"\U0001F449", u"\U0001F446", u"\U0001F595", u"\U0001F447", u"\u261D\uFE0F", u"\U0001FAF5",
    u"\U0001F44D", u"\U0001F44E", u"\u270A", u"\U0001F44A", u"\U0001F91B", u"\U0001F91C", u"\U0001F44F", u"\U0001F64C",
    u"\U0001FAF6", u"\U0001F450", u"\U0001F932", u"\U0001F91D", u"\U0001F64F", u"\u270D\uFE0F", u"\U0001F485",
    u"\U0001F933", u"\U0001F4AA", u"\U0001F9BE", u"\U0001F9BF" };

// Three entries near the end, U+1F60D, U+1F970 and U+1F618, are also in kSmileys. That repeats
// nothing on screen, because browsing lists one category at a time and searching reads kSearch
// instead. Joined entries are one element too: U+2764 U+FE0F U+200D U+1F525 is four code points
// but five UTF-16 units, as the last one needs a surrogate pair.
constexpr std::u16string_view kHearts[] = { u"\u2764\uFE0F", u"\U0001F9E1", u"\U0001F49B", u"\U0001F49A", u"\U0001F499",
    u"\U0001F49C", u"\U0001F5A4", u"\U0001F90D", u"\U0001F90E", u"\U0001F494", u"\u2764\uFE0F\u200D\U0001F525",
    u"\u2764\uFE0F\u200D\U0001FA79", u"\u2763\uFE0F", u"\U0001F495", u"\U0001F49E", u"\U0001F493", u"\U0001F497",
    u"\U0001F496", u"\U0001F498", u"\U0001F49D", u"\U0001F49F", u"\u2665\uFE0F", u"\U0001F60D", u"\U0001F970",
    u"\U0001F618", u"\U0001F491", u"\U0001F48F" };

// U+1F43B occurs twice: alone, and as the start of the sequence U+1F43B U+200D U+2744 U+FE0F. The
// joiner U+200D makes the second a separate emoji, so the two are not duplicates. Without the
// joiner, that element would be drawn as two pictures in one cell.
constexpr std::u16string_view kAnimals[] = { u"\U0001F436", u"\U0001F431", u"\U0001F42D", u"\U0001F439", u"\U0001F430",
    u"\U0001F98A", u"\U0001F43B", u"\U0001F43C", u"\U0001F43B\u200D\u2744\uFE0F", u"\U0001F428", u"\U0001F42F",
    u"\U0001F981", u"\U0001F42E", u"\U0001F437", u"\U0001F438", u"\U0001F435", u"\U0001F648", u"\U0001F649",
    u"\U0001F64A", u"\U0001F414", u"\U0001F427", u"\U0001F426", u"\U0001F424", u"\U0001F986", u"\U0001F985",
    u"\U0001F989", u"\U0001F987", u"\U0001F43A", u"\U0001F417", u"\U0001F434", u"\U0001F984", u"\U0001F41D",
    u"\U0001FAB1", u"\U0001F41B", u"\U0001F98B", u"\U0001F40C", u"\U0001F41E", u"\U0001F41C", u"\U0001FAB0",
    u"\U0001F422", u"\U0001F40D", u"\U0001F98E", u"\U0001F419", u"\U0001F991", u"\U0001F980", u"\U0001F421",
    u"\U0001F420", u"\U0001F41F", u"\U0001F42C", u"\U0001F433", u"\U0001F40B", u"\U0001F988", u"\U0001F40A",
    u"\U0001F405", u"\U0001F406", u"\U0001F993", u"\U0001F98D", u"\U0001F9A7", u"\U0001F418", u"\U0001F98F" };

// An entry added here can be browsed under its tab but not found by typing, because the search
// never reads the category arrays. To make it searchable as well, give it a line with keywords in
// kSearch.
constexpr std::u16string_view kFood[] = { u"\U0001F34E", u"\U0001F350", u"\U0001F34A", u"\U0001F34B", u"\U0001F34C",
    u"\U0001F349", u"\U0001F347", u"\U0001F353", u"\U0001FAD0", u"\U0001F348", u"\U0001F352", u"\U0001F351",
    u"\U0001F96D", u"\U0001F34D", u"\U0001F965", u"\U0001F95D", u"\U0001F345", u"\U0001F346", u"\U0001F951",
    u"\U0001F966", u"\U0001F96C", u"\U0001F33D", u"\U0001F336\uFE0F", u"\U0001FAD1", u"\U0001F952", u"\U0001F955",
    u"\U0001F9C4", u"\U0001F9C5", u"\U0001F954", u"\U0001F360", u"\U0001F355", u"\U0001F354", u"\U0001F35F",
    u"\U0001F32D", u"\U0001F37F", u"\U0001F9C8", u"\U0001F95A", u"\U0001F373", u"\U0001F9C7", u"\U0001F95E",
    u"\U0001F9C0", u"\U0001F969", u"\U0001F357", u"\U0001F356", u"\U0001F9B4", u"\U0001F32E", u"\U0001F32F",
    u"\U0001FAD4", u"\U0001F957", u"\U0001F35D", u"\U0001F35C", u"\U0001F372", u"\U0001F35B", u"\U0001F363",
    u"\U0001F371", u"\U0001F95F", u"\U0001F369", u"\U0001F36A", u"\U0001F382", u"\U0001F370", u"\U0001F9C1",
    u"\U0001F967", u"\U0001F36B", u"\U0001F36C", u"\U0001F36D", u"\U0001F36E", u"\u2615", u"\U0001F375", u"\U0001F9C3",
    u"\U0001F964", u"\U0001F37A", u"\U0001F37B", u"\U0001F942", u"\U0001F377", u"\U0001F378", u"\U0001F379" };

// The lengths differ within the array: U+26BD is one UTF-16 unit, U+1F3C0 is two, and U+1F3CB with
// its selector is three. Code that walks these entries must use the size of each view and not
// assume one character or one surrogate pair per emoji.
constexpr std::u16string_view kActivities[] = { u"\u26BD", u"\U0001F3C0", u"\U0001F3C8", u"\u26BE", u"\U0001F94E",
    u"\U0001F3BE", u"\U0001F3D0", u"\U0001F3C9", u"\U0001F3B1", u"\U0001F3D3", u"\U0001F3F8", u"\U0001F3D2",
    u"\U0001F945", u"\u26F3", u"\U0001F3F9", u"\U0001F3A3", u"\U0001F93F", u"\U0001F94A", u"\U0001F94B", u"\U0001F3BD",
    u"\U0001F6F9", u"\U0001F6FC", u"\U0001F6F7", u"\u26F8\uFE0F", u"\U0001F94C", u"\U0001F3BF", u"\u26F7\uFE0F",
    u"\U0001F3C2", u"\U0001F3CB\uFE0F", u"\U0001F938", u"\U0001F3AE", u"\U0001F579\uFE0F", u"\U0001F3B2",
    u"\u265F\uFE0F", u"\U0001F3AF", u"\U0001F3B3", u"\U0001F3AD", u"\U0001F3A8", u"\U0001F3AC", u"\U0001F3A4",
    u"\U0001F3A7", u"\U0001F3BC", u"\U0001F3B9", u"\U0001F941", u"\U0001F3B7", u"\U0001F3BA", u"\U0001F3B8",
    u"\U0001FA95", u"\U0001F3BB" };

// Characters beyond U+FFFF are written with the eight-digit escape and the others with the
// four-digit one. Both escapes have a fixed length, so U+1F3CE can be followed directly by the
// selector U+FE0F in one literal without the digits running together.
constexpr std::u16string_view kTravel[] = { u"\U0001F697", u"\U0001F695", u"\U0001F699", u"\U0001F68C", u"\U0001F68E",
    u"\U0001F3CE\uFE0F", u"\U0001F693", u"\U0001F691", u"\U0001F692", u"\U0001F690", u"\U0001F6FB", u"\U0001F69A",
    u"\U0001F69B", u"\U0001F69C", u"\U0001F6F5", u"\U0001F3CD\uFE0F", u"\U0001F6B2", u"\U0001F6F4", u"\U0001F6A8",
    u"\U0001F694", u"\u2708\uFE0F", u"\U0001F6EB", u"\U0001F6EC", u"\U0001F680", u"\U0001F6F8", u"\U0001F681",
    u"\U0001F6F6", u"\u26F5", u"\U0001F6A2", u"\U0001F3E0", u"\U0001F3E1", u"\U0001F3E2", u"\U0001F3E3", u"\U0001F3E5",
    u"\U0001F3E6", u"\U0001F3EA", u"\U0001F3EB", u"\U0001F3EC", u"\U0001F3ED", u"\U0001F3F0", u"\U0001F5FC",
    u"\U0001F5FD", u"\u26EA", u"\U0001F54C", u"\U0001F6D5", u"\U0001F54D", u"\u26E9\uFE0F", u"\U0001F30D",
    u"\U0001F30E", u"\U0001F30F" };

// The array has static storage, as have the literals its views point to. That is what lets
// kCategories hold a span over it and callers keep that span without copying. A table built at run
// time in a local variable would leave both dangling.
constexpr std::u16string_view kObjects[] = { u"\u231A", u"\U0001F4F1", u"\U0001F4BB", u"\u2328\uFE0F",
    u"\U0001F5A5\uFE0F", u"\U0001F5A8\uFE0F", u"\U0001F5B1\uFE0F", u"\U0001F4BE", u"\U0001F4BF", u"\U0001F4C0",
    u"\U0001F3A5", u"\U0001F4F7", u"\U0001F4F9", u"\U0001F4FA", u"\U0001F4FB", u"\U0001F4E1", u"\U0001F50B",
    u"\U0001F50C", u"\U0001F4A1", u"\U0001F526", u"\U0001F56F\uFE0F", u"\U0001F4D4", u"\U0001F4D5", u"\U0001F4D6",
    u"\U0001F4D7", u"\U0001F4D8", u"\U0001F4D9", u"\U0001F4DA", u"\U0001F4D3", u"\U0001F4C3", u"\U0001F4F0",
    u"\U0001F4D1", u"\U0001F516", u"\U0001F4B0", u"\U0001F4B4", u"\U0001F4B5", u"\U0001F4B6", u"\U0001F4B7",
    u"\U0001F48E", u"\u2696\uFE0F", u"\U0001F527", u"\U0001F528", u"\u2692\uFE0F", u"\U0001F6E0\uFE0F", u"\U0001F529",
    u"\u2699\uFE0F", u"\U0001F517", u"\U0001F4CE", u"\u2702\uFE0F", u"\U0001F4D0", u"\U0001F4CF", u"\U0001F511",
    u"\U0001F5DD\uFE0F", u"\U0001F512", u"\U0001F513", u"\U0001F6E1\uFE0F", u"\U0001F5E1\uFE0F", u"\U0001F48A",
    u"\U0001FA79", u"\U0001F9F2" };

// U+2764 U+FE0F is listed here as well as in kHearts, so both tabs offer it, while a search finds
// it once through its single kSearch entry. The longest sequence of these tables is also here:
// U+1F441 U+FE0F U+200D U+1F5E8 U+FE0F is five code points and seven UTF-16 units, yet one emoji.
constexpr std::u16string_view kSymbols[] = { u"\u2B50", u"\U0001F31F", u"\u2728", u"\u26A1", u"\U0001F525",
    u"\U0001F4A5", u"\u2744\uFE0F", u"\U0001F308", u"\u2600\uFE0F", u"\U0001F324\uFE0F", u"\u26C5", u"\U0001F327\uFE0F",
    u"\u26C8\uFE0F", u"\U0001F329\uFE0F", u"\u2764\uFE0F", u"\U0001F4AF", u"\U0001F4A2", u"\U0001F4AC",
    u"\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F", u"\U0001F4A4", u"\U0001F4AE", u"\u267B\uFE0F", u"\u2705", u"\u274C",
    u"\u2753", u"\u2757", u"\u203C\uFE0F", u"\u2049\uFE0F", u"\U0001F4B2", u"\u2695\uFE0F", u"\u2648", u"\u2649",
    u"\u264A", u"\u264B", u"\u264C", u"\u264D", u"\u264E", u"\u264F", u"\u2650", u"\u2651", u"\u2652", u"\u2653",
    u"\u26CE", u"\U0001F500", u"\U0001F501", u"\U0001F502", u"\u25B6\uFE0F", u"\u23E9", u"\u23ED\uFE0F",
    u"\u23EF\uFE0F", u"\u23EA", u"\u23EE\uFE0F", u"\U0001F53C", u"\u23EB", u"\U0001F53D", u"\u23EC", u"\u23F8\uFE0F",
    u"\u23F9\uFE0F", u"\u23FA\uFE0F", u"\U0001F3B5", u"\U0001F3B6", u"\U0001F505", u"\U0001F506", u"\U0001F4F6",
    u"\U0001F514", u"\U0001F515", u"\U0001F507", u"\U0001F508", u"\U0001F509", u"\U0001F50A" };

// After the first seven entries, each flag is a pair of regional indicators that spell a
// two-letter region code. The order within a pair matters, and neither half is a flag by itself.
// Each indicator takes two UTF-16 units, so a pair is four units long, while the joined flags
// before them take five or six.
constexpr std::u16string_view kFlags[] = { u"\U0001F3F3\uFE0F", u"\U0001F3F4", u"\U0001F3C1", u"\U0001F6A9",
    u"\U0001F3F3\uFE0F\u200D\U0001F308", u"\U0001F3F3\uFE0F\u200D\u26A7\uFE0F", u"\U0001F3F4\u200D\u2620\uFE0F",
    u"\U0001F1FA\U0001F1F8", u"\U0001F1EC\U0001F1E7", u"\U0001F1E8\U0001F1E6", u"\U0001F1E6\U0001F1FA",
    u"\U0001F1E9\U0001F1EA", u"\U0001F1EB\U0001F1F7", u"\U0001F1EE\U0001F1F9", u"\U0001F1EA\U0001F1F8",
    u"\U0001F1EF\U0001F1F5", u"\U0001F1F0\U0001F1F7", u"\U0001F1E8\U0001F1F3", u"\U0001F1EE\U0001F1F3",
    u"\U0001F1E7\U0001F1F7", u"\U0001F1F2\U0001F1FD", u"\U0001F1F7\U0001F1FA", u"\U0001F1FF\U0001F1E6",
    u"\U0001F1F3\U0001F1EC", u"\U0001F1EA\U0001F1EC", u"\U0001F1F8\U0001F1E6", u"\U0001F1E6\U0001F1EA",
    u"\U0001F1F9\U0001F1F7", u"\U0001F1F5\U0001F1F1", u"\U0001F1F3\U0001F1F1", u"\U0001F1F8\U0001F1EA",
    u"\U0001F1F3\U0001F1F4", u"\U0001F1E9\U0001F1F0", u"\U0001F1EB\U0001F1EE", u"\U0001F1E8\U0001F1ED",
    u"\U0001F1E6\U0001F1F9", u"\U0001F1E7\U0001F1EA", u"\U0001F1EE\U0001F1EA", u"\U0001F1F5\U0001F1F9",
    u"\U0001F1EC\U0001F1F7", u"\U0001F1E8\U0001F1FF", u"\U0001F1F7\U0001F1F4", u"\U0001F1ED\U0001F1FA",
    u"\U0001F1FA\U0001F1E6", u"\U0001F1EE\U0001F1F1", u"\U0001F1F9\U0001F1ED", u"\U0001F1FB\U0001F1F3",
    u"\U0001F1F5\U0001F1ED", u"\U0001F1EE\U0001F1E9", u"\U0001F1F2\U0001F1FE", u"\U0001F1F8\U0001F1EC",
    u"\U0001F1F3\U0001F1FF", u"\U0001F1E6\U0001F1F7", u"\U0001F1E8\U0001F1F1", u"\U0001F1E8\U0001F1F4",
    u"\U0001F1F5\U0001F1EA", u"\U0001F1FB\U0001F1EA" };

// The index in this array is the category number that shownEmojis takes, so 0 is Smileys and 9 is
// Flags. Reordering the rows changes what a given number means, and the picker starts at 0. The
// second field is the emoji for the tab and need not be the first of its list: Animals uses
// U+1F431, the second entry of kAnimals. Each span takes its length from the array, so adding an
// emoji needs no change here.
constexpr EmojiCategory kCategories[] = {
    { u"Smileys", u"\U0001F600", kSmileys },
    { u"Gestures", u"\U0001F44B", kGestures },
    { u"Hearts", u"\u2764\uFE0F", kHearts },
    { u"Animals", u"\U0001F431", kAnimals },
    { u"Food", u"\U0001F355", kFood },
    { u"Activities", u"\u26BD", kActivities },
    { u"Travel", u"\U0001F697", kTravel },
    { u"Objects", u"\U0001F4A1", kObjects },
    { u"Symbols", u"\u2B50", kSymbols },
    { u"Flags", u"\U0001F3F3\uFE0F", kFlags },
};

// Search results keep the order of these rows, with no ranking by how well a row matches. The
// emoji is repeated here as text and not linked to the category arrays, so a spelling changed in
// one place has to be changed in the other. Keywords are compared as one string, which makes word
// order count: "red heart" finds the row "red heart love", but "heart red" finds nothing. Two rows
// for the same emoji would list it twice whenever both match.
constexpr EmojiKeywords kSearch[] = {
    { u"\U0001F600", u"grinning face" },
    { u"\U0001F603", u"smiley" },
    { u"\U0001F604", u"smile" },
    { u"\U0001F601", u"grin" },
    { u"\U0001F606", u"laughing" },
    { u"\U0001F605", u"sweat smile" },
    { u"\U0001F923", u"rofl rolling" },
    { u"\U0001F602", u"joy tears laughing" },
    { u"\U0001F642", u"slightly smiling" },
    { u"\U0001F643", u"upside down" },
    { u"\U0001F609", u"wink" },
    { u"\U0001F60A", u"blush" },
    { u"\U0001F607", u"angel halo" },
    { u"\U0001F970", u"love hearts face" },
    { u"\U0001F60D", u"heart eyes" },
    { u"\U0001F929", u"star struck" },
    { u"\U0001F618", u"kissing heart" },
    { u"\U0001F617", u"kissing" },
    { u"\U0001F61A", u"kissing closed eyes" },
    { u"\U0001F619", u"kissing smiling" },
    { u"\U0001F972", u"smiling tear" },
    { u"\U0001F60B", u"yum delicious" },
    { u"\U0001F61B", u"tongue out" },
    { u"\U0001F61C", u"wink tongue" },
    { u"\U0001F92A", u"zany crazy" },
    { u"\U0001F61D", u"squinting tongue" },
    { u"\U0001F911", u"money mouth" },
    { u"\U0001F917", u"hugging" },
    { u"\U0001F92D", u"hand over mouth" },
    { u"\U0001F92B", u"shushing quiet" },
    { u"\U0001F914", u"thinking hmm" },
    { u"\U0001F610", u"neutral" },
    { u"\U0001F611", u"expressionless" },
    { u"\U0001F636", u"no mouth" },
    { u"\U0001F60F", u"smirk" },
    { u"\U0001F612", u"unamused" },
    { u"\U0001F644", u"eye roll" },
    { u"\U0001F62C", u"grimace" },
    { u"\U0001F60C", u"relieved" },
    { u"\U0001F614", u"pensive" },
    { u"\U0001F62A", u"sleepy" },
    { u"\U0001F634", u"sleeping zzz" },
    { u"\U0001F637", u"mask sick" },
    { u"\U0001F912", u"thermometer sick" },
    { u"\U0001F915", u"bandage hurt" },
    { u"\U0001F922", u"nauseated" },
    { u"\U0001F92E", u"vomit" },
    { u"\U0001F975", u"hot" },
    { u"\U0001F976", u"cold freezing" },
    { u"\U0001F974", u"woozy drunk" },
    { u"\U0001F635", u"dizzy" },
    { u"\U0001F92F", u"mind blown exploding" },
    { u"\U0001F920", u"cowboy" },
    { u"\U0001F973", u"party celebration" },
    { u"\U0001F60E", u"cool sunglasses" },
    { u"\U0001F913", u"nerd glasses" },
    { u"\U0001F9D0", u"monocle" },
    { u"\U0001F615", u"confused" },
    { u"\U0001F61F", u"worried" },
    { u"\U0001F641", u"frown" },
    { u"\U0001F62E", u"open mouth" },
    { u"\U0001F62F", u"hushed" },
    { u"\U0001F632", u"astonished" },
    { u"\U0001F633", u"flushed" },
    { u"\U0001F97A", u"pleading puppy eyes" },
    { u"\U0001F628", u"fearful" },
    { u"\U0001F630", u"anxious sweat" },
    { u"\U0001F625", u"sad relieved" },
    { u"\U0001F622", u"cry" },
    { u"\U0001F62D", u"sob crying loudly" },
    { u"\U0001F631", u"scream" },
    { u"\U0001F616", u"confounded" },
    { u"\U0001F623", u"persevere" },
    { u"\U0001F61E", u"disappointed" },
    { u"\U0001F629", u"weary" },
    { u"\U0001F62B", u"tired" },
    { u"\U0001F624", u"angry steam nose" },
    { u"\U0001F621", u"rage angry red" },
    { u"\U0001F620", u"angry" },
    { u"\U0001F92C", u"cursing swearing" },
    { u"\U0001F608", u"devil smiling" },
    { u"\U0001F47F", u"imp angry devil" },
    { u"\U0001F480", u"skull dead" },
    { u"\U0001F4A9", u"poop poo" },
    { u"\U0001F921", u"clown" },
    { u"\U0001F47B", u"ghost" },
    { u"\U0001F47D", u"alien" },
    { u"\U0001F47E", u"space invader" },
    { u"\U0001F916", u"robot" },
    { u"\U0001F44D", u"thumbs up like yes" },
    { u"\U0001F44E", u"thumbs down dislike no" },
    { u"\U0001F44B", u"wave hello hi bye" },
    { u"\U0001F44F", u"clap" },
    { u"\U0001F64C", u"raised hands hooray" },
    { u"\U0001F91D", u"handshake" },
    { u"\U0001F64F", u"pray please thank you" },
    { u"\u270A", u"fist" },
    { u"\U0001F44A", u"fist bump punch" },
    { u"\u270C\uFE0F", u"peace victory" },
    { u"\U0001F91E", u"crossed fingers luck" },
    { u"\U0001F91F", u"love you" },
    { u"\U0001F918", u"rock on" },
    { u"\U0001F44C", u"ok okay" },
    { u"\U0001F4AA", u"muscle strong flex" },
    { u"\U0001F595", u"middle finger" },
    { u"\u2764\uFE0F", u"red heart love" },
    { u"\U0001F9E1", u"orange heart" },
    { u"\U0001F49B", u"yellow heart" },
    { u"\U0001F49A", u"green heart" },
    { u"\U0001F499", u"blue heart" },
    { u"\U0001F49C", u"purple heart" },
    { u"\U0001F5A4", u"black heart" },
    { u"\U0001F90D", u"white heart" },
    { u"\U0001F494", u"broken heart" },
    { u"\u2764\uFE0F\u200D\U0001F525", u"heart fire" },
    { u"\U0001F495", u"two hearts" },
    { u"\U0001F496", u"sparkling heart" },
    { u"\U0001F498", u"cupid heart arrow" },
    { u"\U0001F525", u"fire hot lit" },
    { u"\u2B50", u"star" },
    { u"\u2728", u"sparkles" },
    { u"\u26A1", u"lightning zap" },
    { u"\U0001F4AF", u"hundred perfect" },
    { u"\u2705", u"check mark yes" },
    { u"\u274C", u"cross no wrong" },
    { u"\u2753", u"question" },
    { u"\u2757", u"exclamation" },
    { u"\U0001F4A4", u"sleep zzz" },
    { u"\U0001F4AC", u"speech bubble comment" },
    { u"\U0001F308", u"rainbow" },
};

} // namespace

// The span's index is the number to pass to shownEmojis, so a tab row built from it in order can
// use the tab's position as its category.
std::span<const EmojiCategory> emojiCategories()
{
    // The array converts to a span that carries its length. Nothing is copied, and the view stays
    // valid for the whole run because the table is static.
    return kCategories;
}

// These are the same rows that shownEmojis searches, so a caller that walks them sees each emoji a
// query can find.
std::span<const EmojiKeywords> emojiKeywords()
{
    return kSearch;
}

// The two modes exclude each other: a query that is not empty searches the whole of kSearch and
// ignores the category, even one out of range. The strings returned are copies, so the list does
// not depend on the tables.
QStringList shownEmojis(int category, const QString &query)
{
    QStringList shown;
    // Only a query of no characters counts as browsing. A single space is already a search, and it
    // matches the rows with more than one keyword.
    if (query.isEmpty()) {
        // An unknown category gives an empty list instead of reading past the table. With ten
        // categories, 9 is the last accepted index, and -1 and 10 both end here. The size is cast
        // to int so that both sides of the comparison are signed.
        if (category < 0 || category >= int(std::size(kCategories)))
            return shown;
        for (const std::u16string_view emoji : kCategories[category].emojis)
            shown.append(toQString(emoji));
        return shown;
    }
    // Lowered once before the loop, since the same needle is compared with each row.
    const QString needle = query.toLower();
    for (const EmojiKeywords &entry : kSearch) {
        // This is a plain substring test, so a match may start inside a word: "no" finds "no
        // mouth" but also "monocle" and "angry steam nose". "ZZZ" is lowered to "zzz" and gives
        // two results, U+1F634 and then U+1F4A4. Lowering the keywords too keeps a row findable if
        // it is ever written with a capital.
        if (toQString(entry.keywords).toLower().contains(needle))
            shown.append(toQString(entry.emoji));
    }
    // Empty when no row matches.
    return shown;
}

} // namespace quenli::ui::kit
