/*
 * Translates between the game's surface numbers and their names. One table serves both directions:
 * a name's position is its material number, so surfaceName indexes the table and parseMaterial
 * searches it, after trying the text as a decimal number. Both stop at firstUnknownMaterial, so
 * neither reads past the table.
 */
#include "SurfaceNames.h"

namespace {

// In the order of the game's surface table, from material 0.
const char* const surfaceNames[] = {
    "DEFAULT", "TARMAC", "TARMAC_FUCKED", "TARMAC_REALLYFUCKED", "PAVEMENT", "PAVEMENT_FUCKED",
    "GRAVEL", "FUCKED_CONCRETE", "PAINTED_GROUND", "GRASS_SHORT_LUSH", "GRASS_MEDIUM_LUSH",
    "GRASS_LONG_LUSH", "GRASS_SHORT_DRY", "GRASS_MEDIUM_DRY", "GRASS_LONG_DRY",
    "GOLFGRASS_ROUGH", "GOLFGRASS_SMOOTH", "STEEP_SLIDYGRASS", "STEEP_CLIFF", "FLOWERBED",
    "MEADOW", "WASTEGROUND", "WOODLANDGROUND", "VEGETATION", "MUD_WET", "MUD_DRY", "DIRT",
    "DIRTTRACK", "SAND_DEEP", "SAND_MEDIUM", "SAND_COMPACT", "SAND_ARID", "SAND_MORE",
    "SAND_BEACH", "CONCRETE_BEACH", "ROCK_DRY", "ROCK_WET", "ROCK_CLIFF", "WATER_RIVERBED",
    "WATER_SHALLOW", "CORNFIELD", "HEDGE", "WOOD_CRATES", "WOOD_SOLID", "WOOD_THIN", "GLASS",
    "GLASS_WINDOWS_LARGE", "GLASS_WINDOWS_SMALL", "EMPTY1", "EMPTY2", "GARAGE_DOOR",
    "THICK_METAL_PLATE", "SCAFFOLD_POLE", "LAMP_POST", "METAL_GATE", "METAL_CHAIN_FENCE",
    "GIRDER", "FIRE_HYDRANT", "CONTAINER", "NEWS_VENDOR", "WHEELBASE", "CARDBOARDBOX", "PED",
    "CAR", "CAR_PANEL", "CAR_MOVINGCOMPONENT", "TRANSPARENT_CLOTH", "RUBBER", "PLASTIC",
    "TRANSPARENT_STONE", "WOOD_BENCH", "CARPET", "FLOORBOARD", "STAIRSWOOD", "P_SAND",
    "P_SAND_DENSE", "P_SAND_ARID", "P_SAND_COMPACT", "P_SAND_ROCKY", "P_SANDBEACH",
    "P_GRASS_SHORT", "P_GRASS_MEADOW", "P_GRASS_DRY", "P_WOODLAND", "P_WOODDENSE", "P_ROADSIDE",
    "P_ROADSIDEDES", "P_FLOWERBED", "P_WASTEGROUND", "P_CONCRETE", "P_OFFICEDESK",
    "P_711SHELF1", "P_711SHELF2", "P_711SHELF3", "P_RESTUARANTTABLE", "P_BARTABLE",
    "P_UNDERWATERLUSH", "P_UNDERWATERBARREN", "P_UNDERWATERCORAL", "P_UNDERWATERDEEP",
    "P_RIVERBED", "P_RUBBLE", "P_BEDROOMFLOOR", "P_KIRCHENFLOOR", "P_LIVINGRMFLOOR",
    "P_CORRIDORFLOOR", "P_711FLOOR", "P_FASTFOODFLOOR", "P_SKANKYFLOOR", "P_MOUNTAIN",
    "P_MARSH", "P_BUSHY", "P_BUSHYMIX", "P_BUSHYDRY", "P_BUSHYMID", "P_GRASSWEEFLOWERS",
    "P_GRASSDRYTALL", "P_GRASSLUSHTALL", "P_GRASSGRNMIX", "P_GRASSBRNMIX", "P_GRASSLOW",
    "P_GRASSROCKY", "P_GRASSSMALLTREES", "P_DIRTROCKY", "P_DIRTWEEDS", "P_GRASSWEEDS",
    "P_RIVEREDGE", "P_POOLSIDE", "P_FORESTSTUMPS", "P_FORESTSTICKS", "P_FORRESTLEAVES",
    "P_DESERTROCKS", "P_FORRESTDRY", "P_SPARSEFLOWERS", "P_BUILDINGSITE", "P_DOCKLANDS",
    "P_INDUSTRIAL", "P_INDUSTJETTY", "P_CONCRETELITTER", "P_ALLEYRUBISH", "P_JUNKYARDPILES",
    "P_JUNKYARDGRND", "P_DUMP", "P_CACTUSDENSE", "P_AIRPORTGRND", "P_CORNFIELD", "P_GRASSLIGHT",
    "P_GRASSLIGHTER", "P_GRASSLIGHTER2", "P_GRASSMID1", "P_GRASSMID2", "P_GRASSDARK",
    "P_GRASSDARK2", "P_GRASSDIRTMIX", "P_RIVERBEDSTONE", "P_RIVERBEDSHALLOW", "P_RIVERBEDWEEDS",
    "P_SEAWEED", "DOOR", "PLASTICBARRIER", "PARKGRASS", "STAIRSSTONE", "STAIRSMETAL",
    "STAIRSCARPET", "FLOORMETAL", "FLOORCONCRETE", "BIN_BAG", "THIN_METAL_SHEET",
    "METAL_BARREL", "PLASTIC_CONE", "PLASTIC_DUMPSTER", "METAL_DUMPSTER", "WOOD_PICKET_FENCE",
    "WOOD_SLATTED_FENCE", "WOOD_RANCH_FENCE", "UNBREAKABLE_GLASS", "HAY_BALE", "GORE",
    "RAILTRACK",
};
// This checks the count only. Two names that change places would still compile, and each would
// then stand for the other's material.
static_assert(sizeof surfaceNames / sizeof surfaceNames[0] == firstUnknownMaterial,
              "one name for each material the game knows");

} // namespace

// An unknown material gives an empty text, not null, so the caller gets a valid C string for every
// value.
const char* surfaceName(uint8_t material)
{
    return material < firstUnknownMaterial ? surfaceNames[material] : "";
}

// Returns false for text that is neither a known number nor a name, and then leaves `material` as
// it was. "TARMAC", "tarmac" and "1" all give 1.
bool parseMaterial(const std::string& text, uint8_t& material)
{
    // Three digits are enough for the largest material, 178, and keep stoul far from overflowing.
    // Longer digit strings such as "0009" go on to the name search and fail there.
    if (!text.empty() && text.size() <= 3 &&
        text.find_first_not_of("0123456789") == std::string::npos) {
        const unsigned number = unsigned(std::stoul(text));
        // Compared before the cast to uint8_t, which would turn 300 into 44, a material the game
        // knows.
        if (number >= firstUnknownMaterial)
            return false;
        material = uint8_t(number);
        return true;
    }
    // The table's names are upper case.
    std::string upper = text;
    // Only a to z change, whatever the locale; other characters are compared as they stand.
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    // The index of the matching name is the material: "GRASS_SHORT_LUSH" is found at 9.
    for (unsigned i = 0; i < firstUnknownMaterial; ++i)
        if (upper == surfaceNames[i]) {
            material = uint8_t(i);
            return true;
        }
    return false;
}
