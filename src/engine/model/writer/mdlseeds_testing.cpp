/*
 * Makes the byte inputs and archive files for expanding compact models, decoding packed numbers
 * and loading models through their lineage. A seed starts as a CModelFile from Skeleton,
 * NamingLineage or the shared builders, is written by Compact or Full, and may then be split by
 * Chunks, patched and joined again by ChunkFile, so that one part is off while the rest stays as
 * the writer made it. Ancestors are reached by archive name alone, so the bloat seeds go with
 * MdlBuildSeedArchive and the load seeds with MdlBuildLoadAncestors. The list builders append to
 * the caller's list and do not clear it.
 */
#include "engine/model/writer/mdlseeds_testing.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "engine/model/writer/mdlbuild_testing.h"
#include "engine/model/writer/mdlcompact_testing.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// The minimal model's own sequences are cleared, so the ids passed are the whole set, and they may
// repeat. Each sequence gets a timeCount of 2 to match the two entries of seqTimes. An empty list
// leaves no sequences, for a caller that adds its own.
CModelFile Skeleton(std::initializer_list<uint32_t> ids, std::vector<std::u16string> lineage = {}) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.skel.seqTimes = {{3, 0.0f}, {4, 1.0f}};
    file.skel.sequences.clear();
    for (uint32_t id : ids) {
        CModelSequence seq{};
        seq.animationId = id;
        seq.timeCount = 2;
        file.skel.sequences.push_back(seq);
    }
    file.skel.lineage.strings = std::move(lineage);
    return file;
}

Bytes Compact(const CModelFile& file, const CMdlCompactExtras& extras = CMdlCompactExtras()) {
    Bytes out;
    MdlWriteCompactFile(file, extras, &out);
    return out;
}

// The chunks of a chunk file, to patch one and write it again.
std::map<uint32_t, Bytes> Chunks(const Bytes& file) {
    // Starts at 5, past the four tag bytes and the type byte, then steps by 8 + size: a chunk of
    // 16 bytes at 5 puts the next header at 29. The file must be whole, as its sizes are taken at
    // their word. Of chunks with the same id the last one stays.
    std::map<uint32_t, Bytes> chunks;
    for (size_t at = 5; at + 8 <= file.size();) {
        const uint32_t id = EndianLoad32(file.data() + at), size = EndianLoad32(file.data() + at + 4);
        chunks[id] = Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        at += 8 + size;
    }
    return chunks;
}

// The map is walked by ascending id, so the chunks come out in that order whatever it was before.
// Id and size go low byte first: 3000 is 0x0BB8 and becomes B8 0B 00 00. The size is taken from
// the data, so a replaced chunk may have another length.
Bytes ChunkFile(uint8_t type, const std::map<uint32_t, Bytes>& chunks) {
    Bytes file = {'f', 'f', 'w', 'm', type};
    for (const auto& [id, data] : chunks) {
        for (uint32_t x : {id, uint32_t(data.size())})
            for (int k = 0; k < 4; ++k)
                file.push_back(uint8_t(x >> (8 * k)));
        file.insert(file.end(), data.begin(), data.end());
    }
    return file;
}

Bytes Tagged(char tag, const Bytes& chunk) {
    Bytes out = {uint8_t(tag)};
    out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// The count is a single byte, so a list may hold at most 255 cloths.
Bytes ClothInput(const std::vector<CMdlCompactCloth>& cloths) {
    Bytes out = {uint8_t(cloths.size())};
    for (const CMdlCompactCloth& cloth : cloths)
        MdlWriteCompactCloth(cloth, &out);
    return out;
}

// Four corners of a unit square in the plane z = 0, with two triangles that share the edge from 1
// to 2. The cloth seeds spoil fixed places in it, such as indices[4] and vertices[9], so a change
// here changes what they test.
CMdlCompactCloth Quad() {
    CMdlCompactCloth cloth;
    cloth.texSets = 0;
    cloth.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    cloth.indices = {0, 1, 2, 1, 3, 2};
    cloth.lockCount = 1;
    cloth.values = {5};
    cloth.bend = true;
    return cloth;
}

}  // namespace

void MdlBuildSeedArchive(CMdlMemArchive* archive) {
    // Stores the same model under one name in both streams, so that an ancestor can be found in
    // either form.
    const auto put = [archive](uint32_t id, const CModelFile& file) {
        Bytes full;
        MdlWriteFile(file, CMdlFileExtras(), &full);
        archive->Put(MdlArchiveName(id), MDL_STREAM_FULL, full);
        archive->Put(MdlArchiveName(id), MDL_STREAM_COMPACT, Compact(file));
    };
    // Id 8 is in both ancestors and id 7 also in the seeds that name this one, so a merge meets
    // the same id more than once.
    put(0x200, Skeleton({7, 8}, {MdlArchiveName(MDL_SEED_MODEL_ID), MdlArchiveName(0x300)}));
    put(0x300, Skeleton({5, 8}));
}

void MdlBuildBloatSeeds(MdlSeeds* seeds) {
    CModelFile minimal, full;
    MdlBuildMinimal(&minimal);
    MdlBuildFull(&full);
    MdlFitCompact(&full);
    seeds->push_back({"minimal", Compact(minimal)});
    CMdlCompactExtras extras;
    extras.type = MDL_RIFF_TYPE_IMPOSTOR;
    extras.writeCollision = true;
    extras.collisionShapes.assign(32, 0x11);
    extras.writeUnused = true;
    extras.unused = {1, 2, 3, 4};
    std::vector<uint8_t> plane(16, 0);
    MdlBuildPlanes({plane, plane}, &extras.planes);
    extras.uiImage.assign(40, 0x7F);
    extras.uiImage2.assign(40, 0x3F);
    seeds->push_back({"full", Compact(full, extras)});

    // Cloths inside a geometry.
    {
        CMdlCompactCloth grid;
        MdlBuildGridCloth(&grid, 4, 3);
        grid.bend = true;
        grid.weights = {{7, 128}};
        Bytes cloths;
        MdlWriteCompactCloth(grid, &cloths);
        MdlWriteCompactCloth(Quad(), &cloths);
        Bytes geometry;
        // The cloth records are joined into one run of bytes, so their count is passed beside it
        // and must stay equal to the number written above.
        MdlWriteCompactGeometry(minimal.geom, &geometry, cloths, 2);
        auto chunks = Chunks(Compact(minimal));
        // Swaps the geometry chunk alone and keeps the minimal file's others. The same bytes also
        // go out behind a tag, so both kinds of input carry the same geometry.
        chunks[3000] = geometry;
        seeds->push_back({"cloths", ChunkFile(2, chunks)});
        seeds->push_back({"geometry_cloths", Tagged('G', geometry)});
    }

    // Lineage: merged, a cycle back to the model, an ancestor not there.
    seeds->push_back({"lineage_merge", Compact(Skeleton({7, 9}, {MdlArchiveName(0x300)}))});
    seeds->push_back({"lineage_cycle", Compact(Skeleton({7, 9}, {MdlArchiveName(0x200)}))});
    seeds->push_back({"lineage_missing", Compact(Skeleton({7}, {MdlArchiveName(0x400)}))});
    seeds->push_back({"lineage_disk_escape", Compact(Skeleton({7}, {u"../x.mdl", u"/abs.mdl"}))});
    {
        // 130 sequences of two times with the ancestor's: a merged time
        // table past 255.
        CModelFile many = Skeleton({}, {MdlArchiveName(0x300)});
        // Ids 100 to 229 differ from each other and from the ancestor's 5 and 8, so none is a
        // duplicate. 130 sequences of 2 times make 260, past 255 even before the ancestor's are
        // added.
        for (uint32_t i = 0; i < 130; ++i) {
            CModelSequence seq{};
            seq.animationId = 100 + i;
            seq.timeCount = 2;
            many.skel.sequences.push_back(seq);
        }
        seeds->push_back({"lineage_times_over_255", Compact(many)});
    }
    {
        // A sound key whose path byte names no sound path.
        CModelFile sounds = Skeleton({7, 7});
        // With one path, 0 is the sole index in range. The sound bytes are two 32-bit words, 0 and
        // 1, followed by two keys. The first key holds 0 at offset 4 and is in range, the second
        // holds 9 and is not.
        sounds.skel.soundPaths.strings = {u"snd\\a.wav"};
        sounds.skel.soundKeyCount = 2;
        sounds.skel.soundEntryCount = 0;
        for (uint32_t k = 0; k < 2; ++k) {
            const uint32_t word = k;
            sounds.skel.sounds.insert(sounds.skel.sounds.end(), reinterpret_cast<const uint8_t*>(&word),
                                      reinterpret_cast<const uint8_t*>(&word) + 4);
        }
        for (uint32_t k = 0; k < 2; ++k) {
            Bytes key(MDL_SOUND_KEY_BYTES, 0);
            EndianStore32(key.data(), 1000 * k);
            EndianStore32(key.data() + 4, k ? 9 : 0);
            sounds.skel.sounds.insert(sounds.skel.sounds.end(), key.begin(), key.end());
        }
        const Bytes file = Compact(sounds);
        seeds->push_back({"sound_path_byte", file});
        seeds->push_back({"skeleton_sounds", Tagged('S', Chunks(file)[3001])});
    }
    seeds->push_back({"skeleton_full", Tagged('S', Chunks(Compact(full))[3001])});
    // The chunks are those of the minimal model, so the type byte, 3 where the other rebuilt files
    // have 2, is the one difference.
    seeds->push_back({"not_a_model_type", ChunkFile(3, Chunks(Compact(minimal)))});

    // Cloths the format cannot hold.
    {
        CMdlCompactCloth c = Quad();
        // The cloth keeps its four vertices, so a count of 5 locks more than there are.
        c.lockCountOverride = 5;
        seeds->push_back({"cloth_locks_over_vertices", Tagged('C', ClothInput({c}))});
        c = Quad();
        // Seven indices make two triangles and one index left over.
        c.indices.push_back(0);
        seeds->push_back({"cloth_indices_not_triangles", Tagged('C', ClothInput({c}))});
        c = Quad();
        // The vertices are 0 to 3, so 4 is the first index out of range.
        c.indices[4] = 4;
        seeds->push_back({"cloth_index_over_vertices", Tagged('C', ClothInput({c}))});
        c = Quad();
        // lockCount is 1, which makes vertex 0 the locked one.
        c.weights = {{0, 9}};
        seeds->push_back({"cloth_weight_on_locked", Tagged('C', ClothInput({c}))});
        c = Quad();
        // This is the x of vertex 3. It moves from (1, 1, 0) to (0, 1, 0), onto vertex 2, and the
        // edge between them in the second triangle shrinks to nothing.
        c.vertices[9] = 0;
        seeds->push_back({"cloth_spring_of_no_length", Tagged('C', ClothInput({c}))});
        // A long strand, validated without recursion.
        c = CMdlCompactCloth();
        c.texSets = 0;
        c.lockCount = 1;
        c.values = {1};
        for (uint32_t k = 0; k < 3000; ++k)
            c.vertices.insert(c.vertices.end(), {float(k), float(k % 2), 0});
        // Each three neighbouring points form a triangle, 2998 in a row, each sharing an edge with
        // the next. Recursion from neighbour to neighbour could go that deep. The bound k + 2 <
        // 3000 keeps the last index at 2999.
        for (uint32_t k = 0; k + 2 < 3000; ++k)
            c.indices.insert(c.indices.end(), {uint16_t(k), uint16_t(k + 1), uint16_t(k + 2)});
        seeds->push_back({"cloth_long_strand", Tagged('C', ClothInput({c}))});
        CMdlCompactCloth grid;
        MdlBuildGridCloth(&grid, 3, 3);
        seeds->push_back({"cloth_grid", Tagged('C', ClothInput({grid, Quad()}))});
    }

    // Geosets the reduction cannot take.
    {
        CMdlCompactGeoset g = MdlBuildGridGeoset(3, true);
        g.flags = 0;
        g.amount1 = 1.0f;
        g.amount2 = 0.01f;
        seeds->push_back({"geometry_levels", Tagged('G', MdlWriteCompactGeosetChunk(g))});
        CMdlCompactGeoset bad = g;
        // Positions are three floats to a vertex, so this is the vertex count, one past the last
        // valid index.
        bad.indices[5] = uint16_t(g.positions.size() / 3);
        seeds->push_back({"geometry_index_over_vertices", Tagged('G', MdlWriteCompactGeosetChunk(bad))});
        bad = g;
        // A 16-bit index can name 65536 vertices, and this is one more. The count alone is
        // overridden; the positions stay as they are.
        bad.vertexCountOverride = 65537;
        seeds->push_back({"geometry_vertices_over_65536", Tagged('G', MdlWriteCompactGeosetChunk(bad))});
        bad = g;
        bad.positions[7] = std::numeric_limits<float>::infinity();
        seeds->push_back({"geometry_position_not_finite", Tagged('G', MdlWriteCompactGeosetChunk(bad))});
        auto chunks = Chunks(Compact(minimal));
        bad = g;
        // Must stay above the grid's vertex count and still fit 16 bits for the seed to keep its
        // meaning.
        bad.indices[0] = 60000;
        chunks[3000] = MdlWriteCompactGeosetChunk(bad);
        seeds->push_back({"file_geometry_index_over_vertices", ChunkFile(2, chunks)});
    }
}

void MdlBuildVleSeeds(MdlSeeds* seeds) {
    // The times never fall, and one repeats. The first steps are 10, 15, 0, 975 and 69000, so the
    // change from step to step is 5, -15, 975 and 68025, which covers both signs, and the last
    // time is past the signed 32-bit range.
    const uint32_t times[] = {0, 10, 25, 25, 1000, 70000, 0x7FFFFFFF, 0xFFFFFFF0};
    Bytes codes = {'D', uint8_t(std::size(times))};
    MdlEncodeDeltaDelta(times, uint32_t(std::size(times)), &codes);
    seeds->push_back({"delta_delta", codes});
    seeds->push_back({"delta_delta_vector", {'D', 3, 0x41, 0x41, 0x01}});
    seeds->push_back({"delta_delta_decreasing", {'D', 3, 0x41, 0x41, 0x05}});
    seeds->push_back({"delta_delta_fifth_byte", {'D', 1, 0x80, 0x80, 0x80, 0x80, 0x20}});
    // The two bytes after the tag are the starting value 10, low byte first. They must agree with
    // previous below, or the codes would be read from another base.
    Bytes words = {'W', 10, 0};
    uint16_t previous = 10;
    for (uint16_t value : {5, 15, 74, 65533, 0, 0xFFFF}) {
        MdlEncodeSignedDelta(value, previous, &words);
        // Each code is relative to the value before it: 5 is coded against 10, then 15 against 5.
        // The steps from 65533 to 0 and from 0 to 0xFFFF join the two ends of the 16-bit range.
        previous = value;
    }
    seeds->push_back({"signed_delta", words});
    seeds->push_back({"signed_delta_third_byte", {'W', 0, 0, 0x80, 0x80, 0x08}});
    // Low byte first, the three words are 0, 0xFFFF and 0x7FFF: both ends of the range and a value
    // at its middle.
    seeds->push_back({"rotation_ends", {'R', 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}});
}

namespace {

Bytes Full(const CModelFile& file) {
    Bytes out;
    MdlWriteFile(file, CMdlFileExtras(), &out);
    return out;
}

CModelFile NamingLineage(std::vector<std::u16string> lineage) {
    CModelFile file;
    MdlBuildMinimal(&file);
    file.skel.lineage.strings = std::move(lineage);
    return file;
}

// An input of files, each full or compact.
Bytes LoadInput(std::initializer_list<std::pair<bool, Bytes>> files) {
    // The length goes low byte first, so a full file of 300 bytes begins 01 2C 01 00 00. No id is
    // written: a file's place in the list decides it, so the order of the files matters.
    Bytes out;
    for (const auto& [full, bytes] : files) {
        out.push_back(full ? 1 : 0);
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(bytes.size() >> (8 * k)));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

}  // namespace

void MdlBuildLoadAncestors(std::vector<MdlSeedStream>* streams) {
    CModelFile whole;
    MdlBuildMinimal(&whole);
    // The variants are made on copies, so that clearing or fitting one leaves whole as it was
    // built.
    CModelFile bare = whole;
    bare.skel.sequences.clear();
    bare.skel.seqTimes.clear();
    CModelFile compact = whole;
    MdlFitCompact(&compact);
    streams->push_back({MDL_LOAD_ANCESTOR, MDL_STREAM_FULL, Full(whole)});
    streams->push_back({MDL_LOAD_ANCESTOR_BARE, MDL_STREAM_FULL, Full(bare)});
    streams->push_back(
        {MDL_LOAD_ANCESTOR_BACK, MDL_STREAM_FULL, Full(NamingLineage({MdlArchiveName(MDL_LOAD_FIRST_ID)}))});
    // This id gets no full stream, so a loader that looks for the full form alone does not find
    // it.
    streams->push_back({MDL_LOAD_ANCESTOR_COMPACT, MDL_STREAM_COMPACT, Compact(compact)});
}

void MdlBuildLoadSeeds(MdlSeeds* seeds) {
    CModelFile minimal;
    MdlBuildMinimal(&minimal);
    CModelFile compact = minimal;
    MdlFitCompact(&compact);
    const auto naming = [](std::vector<std::u16string> lineage) { return Full(NamingLineage(std::move(lineage))); };
    seeds->push_back({"full", LoadInput({{true, Full(minimal)}})});
    seeds->push_back({"compact", LoadInput({{false, Compact(compact)}})});
    seeds->push_back({"ancestor", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_ANCESTOR)})}})});
    seeds->push_back({"ancestor_bare", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_ANCESTOR_BARE)})}})});
    seeds->push_back({"ancestor_back", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_ANCESTOR_BACK)})}})});
    seeds->push_back(
        {"ancestor_compact", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_ANCESTOR_COMPACT)})}})});
    seeds->push_back({"self", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_FIRST_ID)})}})});
    // The file listed second has the id MDL_LOAD_FIRST_ID + 1, which the first one names. One
    // ancestor thus comes from the input and the other from the archive.
    seeds->push_back({"second_file", LoadInput({{true, naming({MdlArchiveName(MDL_LOAD_FIRST_ID + 1),
                                                                MdlArchiveName(MDL_LOAD_ANCESTOR)})},
                                                {false, Compact(compact)}})});
    // A plain file name, a step up, a rooted path and a path with a drive, none of them made by
    // MdlArchiveName.
    seeds->push_back({"outside", LoadInput({{true, naming({u"base.mdl", u"..\\base.mdl", u"\\etc\\passwd",
                                                            u"C:\\art\\base.mdl"})}})});
    Bytes cut = Full(minimal);
    // Cut before LoadInput takes the length, so the length field gives the shortened size and the
    // second file still starts where the reader expects it.
    cut.resize(cut.size() / 2);
    seeds->push_back({"cut", LoadInput({{true, cut}, {true, Full(minimal)}})});
}
