// The geometry steps of model combining: per material, the parts' geoset
// headers become one vertex buffer, one index list per detail level and one
// skinning group table, and the vertices that the parts mark with the same
// seam key pair are welded so that neighbouring parts meet without cracks
// however the skeleton moves them.
#include "engine/model/combine/mdlcombine_internal.h"

#include "base/file/file.h"
#include "base/rtl/log/log.h"
#include "core/endian/endian.h"
#include "core/error/error.h"
#include "engine/model/file/mdlfvf.h"
#include "engine/model/load/mdlname.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace MdlCombine {

namespace {

// The combined vertex: position, group word, normal, texture coordinates.
constexpr uint32_t VERTEX_GROUP_AT = 12;
// The normal follows the 4-byte group word, so its three floats fill bytes 16 to 27. FindOrAddSeam
// and CombineEmitVertices read and write these offsets directly, whatever the material's vertex
// format is.
constexpr uint32_t VERTEX_NORMAL_AT = 16;
// 16-bit indices reach this many vertices.
constexpr uint32_t MAX_COMBINED_VERTICES = 0xFFFF;

// The byte offset is formed in 64 bits, because v times the vertex size could exceed 32 bits.
const uint8_t* Vertex(const ComboSet& set, uint32_t header, uint32_t v) {
    const CModelGeoset* h = set.geoHdrs[header];
    return h->vertices.data() + uint64_t(v) * h->vertexSize;
}

// In a source vertex this word is an index into its own header's groups. It means nothing in the
// combined set until groupMaps[header] translates it.
uint32_t GroupWord(const ComboSet& set, uint32_t header, uint32_t v) {
    return EndianLoad32(Vertex(set, header, v) + VERTEX_GROUP_AT);
}

// boneFlags records that something needs the transform. CombineMergeSeamGroups later keeps just
// the marked transforms of a seam, so all the marking for plain vertices and clouds has to be done
// before it runs.
void MarkSkinned(ComboTable* table, const GroupData& group) {
    for (uint32_t k = 0; k < group.count; ++k)
        table->remap[group.transforms[k]].boneFlags = 1;
}

bool TexCoordsEqual(const ComboSet& set, const uint8_t* a, const uint8_t* b) {
    // Without texture coordinates every occurrence of a seam vertex looks
    // the same.
    return !set.uvSets || MdlFvfTexCoordsEqual(set.fvf, set.vertexSize, a, b);
}

// Returns the index of the seam with key (a, b), adding it on first sight. The first vertex seen
// supplies the position and normal that every representative of the seam is later given.
uint32_t FindOrAddSeam(ComboTable* table, uint32_t a, uint32_t b, const uint8_t* vertex) {
    // The sum is only a hash: (1, 4) and (2, 3) both land on 5, so the loop compares both halves
    // of the key. Swapped pairs also share a hash but stay different seams.
    auto [lo, hi] = table->seamHash.equal_range(a + b);
    for (auto it = lo; it != hi; ++it) {
        const SeamVertex& seam = table->seams[it->second];
        if (seam.a == a && seam.b == b)
            return it->second;
    }
    SeamVertex seam;
    seam.a = a;
    seam.b = b;
    for (uint32_t k = 0; k < 3; ++k) {
        seam.position[k] = std::bit_cast<float>(EndianLoad32(vertex + 4 * k));
        seam.normal[k] = std::bit_cast<float>(EndianLoad32(vertex + VERTEX_NORMAL_AT + 4 * k));
    }
    const uint32_t index = uint32_t(table->seams.size());
    table->seams.push_back(std::move(seam));
    table->seamHash.emplace(a + b, index);
    return index;
}

// Records one vertex that carries a seam key. Within a set, occurrences with equal texture
// coordinates share one output vertex, the representative of a SeamCopyCmd; a different set or
// different coordinates need a command of their own.
void AddSeamOccurrence(ComboTable* table, uint32_t setIndex, uint32_t header, uint32_t v, uint32_t a, uint32_t b) {
    ComboSet& set = table->combos[setIndex];
    const uint8_t* vertex = Vertex(set, header, v);
    const uint32_t seamIndex = FindOrAddSeam(table, a, b, vertex);
    const uint32_t group = set.groupMaps[header][GroupWord(set, header, v)];
    // Every occurrence adds its group here, even one that is folded into an existing
    // representative below, because the merge step forms the union over all of them.
    table->seams[seamIndex].groups.push_back({setIndex, group});

    for (uint32_t cmdIndex : table->seams[seamIndex].cmds) {
        SeamCopyCmd& cmd = table->seamCmds[cmdIndex];
        // Each set has its own vertex buffer, so a representative in another set cannot stand in
        // for this vertex.
        if (cmd.set != setIndex)
            continue;
        const CopyVertex& rep = set.copies[cmd.rep];
        if (!TexCoordsEqual(set, Vertex(set, rep.header, rep.first), vertex))
            continue;
        // This is the index of the copy pushed on the next line. That copy joins no group's list,
        // so it is not emitted itself; CombineEmitVertices finds it through cmd.verts and maps it
        // to the representative.
        cmd.verts.push_back(uint32_t(set.copies.size()));
        set.copies.push_back({header, v, 1, NONE});
        return;
    }
    const uint32_t copy = uint32_t(set.copies.size());
    // A representative keeps its seam index, which tells CombineEmitVertices to overwrite its
    // position and normal with the shared ones.
    set.copies.push_back({header, v, 1, seamIndex});
    SeamCopyCmd cmd;
    cmd.set = setIndex;
    cmd.rep = copy;
    cmd.group = group;
    // The representative starts in its own vertex's group. cmd.group must keep naming the group
    // that lists it, since CombineMergeSeamGroups looks it up there when moving it.
    set.groups[group].copies.push_back(copy);
    set.groups[group].flags |= 0x1;
    table->seams[seamIndex].cmds.push_back(uint32_t(table->seamCmds.size()));
    table->seamCmds.push_back(std::move(cmd));
}

}  // namespace

// Returns the set's group for these transforms, adding it if new. The ids are sorted first, so {7,
// 3} and {3, 7} hash alike and give the same group. Repeated ids are not removed. The call may
// append to set->groups, so callers should take references into it afterwards.
uint32_t GroupSetFindOrAdd(ComboSet* set, uint32_t count, const uint32_t* ids) {
    ASSERT(count >= 1 && count <= MDL_MAX_TRANSFORM_IDS);
    uint32_t sorted[MDL_MAX_TRANSFORM_IDS];
    std::copy(ids, ids + count, sorted);
    std::sort(sorted, sorted + count);
    uint32_t h = 0;
    for (uint32_t k = 0; k < count; ++k)
        h = Rotl3(h ^ sorted[k]);
    auto [lo, hi] = set->groupHash.equal_range(h);
    for (auto it = lo; it != hi; ++it) {
        const GroupData& group = set->groups[it->second];
        // Different id lists may share a hash, so the count and the full list decide.
        if (group.count == count && std::equal(sorted, sorted + count, group.transforms))
            return it->second;
    }
    GroupData group;
    group.hash = h;
    group.count = count;
    std::copy(sorted, sorted + count, group.transforms);
    const uint32_t index = uint32_t(set->groups.size());
    set->groups.push_back(std::move(group));
    set->groupHash.emplace(h, index);
    // Grows only when a group is added, so it is the sum of the id counts of the groups made here.
    set->groupIdTotal += count;
    return index;
}

// Fills groupMaps[h][g] with the combined group for group g of header h. The later steps translate
// group words through these maps, so this has to run before CombineGatherVertices.
void CombineBuildGroupMaps(ComboTable* table) {
    for (ComboSet& set : table->combos) {
        ClothBuildGroups(table, &set);
        set.groupMaps.resize(set.geoHdrs.size());
        for (uint32_t h = 0; h < set.geoHdrs.size(); ++h) {
            const CModelGeoset& header = *set.geoHdrs[h];
            std::vector<uint32_t>& map = set.groupMaps[h];
            map.resize(header.groupCount);
            uint32_t at = 0;
            for (uint32_t g = 0; g < header.groupCount; ++g) {
                // The transforms of a header's groups lie end to end. Group sizes 2, 1 and 3 start
                // at 0, 2 and 3, and the running offset ends at 6, which must equal
                // transformCount.
                map[g] = GroupSetFindOrAdd(&set, header.groups[g], header.transforms.data() + at);
                at += header.groups[g];
            }
            ASSERT(at == header.transformCount);
        }
        for (const uint8_t* cloud : set.clouds) {
            const int32_t transform = int32_t(EndianLoad32(cloud + 4));
            // The word is read as signed, and a negative value names no transform, so it must not
            // be used as an index into remap.
            if (transform >= 0)
                table->remap[transform].boneFlags = 1;
        }
    }
}

// Splits each header's vertices into copies: one for each seam vertex and one for each run of
// plain vertices with the same group word. With 10 vertices in one group and seam records at 3 and
// 7, the copies are 0-2, 3, 4-6, 7 and 8-9. The walk relies on the records being in strictly
// ascending vertex order.
void CombineGatherVertices(ComboTable* table) {
    for (uint32_t s = 0; s < table->combos.size(); ++s) {
        ComboSet& set = table->combos[s];
        for (uint32_t h = 0; h < set.geoHdrs.size(); ++h) {
            const CModelGeoset& header = *set.geoHdrs[h];
            const uint8_t* seams = header.records.data();
            uint32_t seam = 0;
            auto seamVertex = [&](uint32_t r) { return EndianLoad32(seams + MDL_GEOSET_RECORD_BYTES * r); };
            uint32_t v = 0;
            while (v < header.vertexCount) {
                if (seam < header.recordCount && seamVertex(seam) == v) {
                    const uint8_t* record = seams + MDL_GEOSET_RECORD_BYTES * seam;
                    // A record starts with its vertex number, and the two words after it are the
                    // key pair. Seam vertices do not mark their transforms here;
                    // CombineMergeSeamGroups has to see which ones are needed by something else.
                    AddSeamOccurrence(table, s, h, v, EndianLoad32(record + 4), EndianLoad32(record + 8));
                    ++seam;
                    ++v;
                    continue;
                }
                const uint32_t word = GroupWord(set, h, v);
                const uint32_t first = v;
                // A run may not pass the next seam vertex, even if the group word stays the same
                // there, because that vertex needs its own copy.
                const uint32_t next = seam < header.recordCount ? seamVertex(seam) : header.vertexCount;
                while (v < next && GroupWord(set, h, v) == word)
                    ++v;
                GroupData& group = set.groups[set.groupMaps[h][word]];
                MarkSkinned(table, group);
                group.copies.push_back(uint32_t(set.copies.size()));
                group.flags |= 0x1;
                set.copies.push_back({h, first, v - first, NONE});
            }
            // Every record has to be met at its vertex by the time the header's last vertex is
            // passed.
            ASSERT(seam == header.recordCount);
        }
    }
}

// Gives all representatives of a seam the same transforms, so that they move alike in every set.
// The union takes marked transforms only: occurrences in {1, 2} and {2, 3} give {1, 2, 3}, or {1,
// 2} if 3 is unmarked. It needs the complete marks and seams from CombineGatherVertices.
void CombineMergeSeamGroups(ComboTable* table) {
    for (SeamVertex& seam : table->seams) {
        uint32_t ids[MDL_MAX_TRANSFORM_IDS];
        uint32_t count = 0;
        for (const SeamGroup& occurrence : seam.groups) {
            const GroupData& group = table->combos[occurrence.set].groups[occurrence.group];
            for (uint32_t k = 0; k < group.count; ++k) {
                const uint32_t id = group.transforms[k];
                if (!table->remap[id].boneFlags || std::find(ids, ids + count, id) != ids + count)
                    continue;
                // A group holds at most MDL_MAX_TRANSFORM_IDS ids. Those found first stay, and
                // each further one is logged and left out.
                if (count == MDL_MAX_TRANSFORM_IDS) {
                    LogMsg(LOG_SEVERITY_ERROR, "too many seam groups for combine");
                    continue;
                }
                ids[count++] = id;
            }
        }
        // With no marked transform there is no union to move to, so the representatives stay in
        // their own groups. The marks set here also count for the seams that come later in the
        // list.
        if (!count) {
            // Nothing else keeps these transforms: the seam's own groups do.
            for (const SeamGroup& occurrence : seam.groups)
                MarkSkinned(table, table->combos[occurrence.set].groups[occurrence.group]);
            continue;
        }
        for (uint32_t cmdIndex : seam.cmds) {
            SeamCopyCmd& cmd = table->seamCmds[cmdIndex];
            ComboSet& set = table->combos[cmd.set];
            // Groups belong to a set, so the same union is looked up or added separately for each
            // set that has a representative.
            const uint32_t target = GroupSetFindOrAdd(&set, count, ids);
            if (target == cmd.group)
                continue;
            // Taken after GroupSetFindOrAdd, because appending a group could invalidate an earlier
            // reference.
            GroupData& old = set.groups[cmd.group];
            old.copies.erase(std::find(old.copies.begin(), old.copies.end(), cmd.rep));
            // Bit 0x1 stands for having vertex copies. Clearing it drops the emptied group from
            // the numbering unless another flag bit still holds it.
            if (old.copies.empty())
                old.flags &= ~0x1u;
            set.groups[target].copies.push_back(cmd.rep);
            set.groups[target].flags |= 0x1;
            cmd.group = target;
        }
    }
}

// Numbers the flagged groups of each set from 0, in list order. It must follow
// CombineMergeSeamGroups, which can still fill or empty groups, and come before
// CombineEmitVertices, which writes the numbers into the vertices.
void CombineNumberGroups(ComboTable* table) {
    bool tooMany = false;
    for (ComboSet& set : table->combos) {
        int32_t next = 0;
        for (GroupData& group : set.groups)
            if (group.flags) {
                // Numbers 0 to 255 pass; the 257th flagged group, when next is 256, raises the
                // error. It is logged once for the whole table, and numbering carries on.
                if (next > 255)
                    tooMany = true;
                group.groupIndex = next++;
            }
    }
    if (tooMany) {
        const char16_t* name = table->skeleton->fileName ? table->skeleton->fileName : u"";
        LogMsg(LOG_SEVERITY_ERROR, u"Too many groups for '%s'", MdlNameReference(name).c_str());
    }
}

// Writes each set's vertices group by group and records in vertexMaps where each source vertex
// went. Returns false if a set has too many vertices; the seam data is then left uncleared.
bool CombineEmitVertices(ComboTable* table) {
    for (ComboSet& set : table->combos) {
        set.vertexMaps.resize(set.geoHdrs.size());
        for (uint32_t h = 0; h < set.geoHdrs.size(); ++h)
            set.vertexMaps[h].assign(set.geoHdrs[h]->vertexCount, 0);
        set.verts.clear();
        set.verts.reserve(set.vertexTotal * set.vertexSize);
        uint32_t written = 0;
        for (const GroupData& group : set.groups) {
            for (uint32_t copyIndex : group.copies) {
                const CopyVertex& copy = set.copies[copyIndex];
                // The sum is made in 64 bits so that it cannot wrap before the comparison.
                if (uint64_t(written) + copy.vertexCount > MAX_COMBINED_VERTICES + 1ull)
                    return false;
                for (uint32_t k = 0; k < copy.vertexCount; ++k) {
                    const uint8_t* source = Vertex(set, copy.header, copy.first + k);
                    // An offset is kept rather than a pointer, because the insert may move the
                    // buffer.
                    const size_t at = set.verts.size();
                    set.verts.insert(set.verts.end(), source, source + set.vertexSize);
                    // The source header's group index gives way to the combined group's number,
                    // which matches the order in which CombineCreateGeosets lists the groups.
                    EndianStore32(set.verts.data() + at + VERTEX_GROUP_AT, uint32_t(group.groupIndex));
                    set.vertexMaps[copy.header][copy.first + k] = written + k;
                }
                // A representative is a copy of exactly one vertex, so the last vertex in the
                // buffer is the one to adjust. Every set gets the same position and normal bits
                // here, while the texture coordinates stay its own.
                if (copy.seamVert != NONE) {
                    const SeamVertex& seam = table->seams[copy.seamVert];
                    uint8_t* dest = set.verts.data() + set.verts.size() - set.vertexSize;
                    for (uint32_t c = 0; c < 3; ++c) {
                        EndianStore32(dest + 4 * c, std::bit_cast<uint32_t>(seam.position[c]));
                        EndianStore32(dest + VERTEX_NORMAL_AT + 4 * c, std::bit_cast<uint32_t>(seam.normal[c]));
                    }
                    for (uint32_t cmdIndex : seam.cmds) {
                        const SeamCopyCmd& cmd = table->seamCmds[cmdIndex];
                        // Copy indices count per set, so an equal rep in another set's command
                        // means a different vertex; both tests are needed.
                        if (&table->combos[cmd.set] != &set || cmd.rep != copyIndex)
                            continue;
                        for (uint32_t merged : cmd.verts) {
                            const CopyVertex& other = set.copies[merged];
                            // written has not advanced yet, so it is still the representative's
                            // own index, and the triangles of the merged vertices will use it.
                            set.vertexMaps[other.header][other.first] = written;
                        }
                    }
                }
                written += copy.vertexCount;
            }
        }
        // 16-bit indices name vertices 0 to 65535; one more would wrap.
        if (written > MAX_COMBINED_VERTICES)
            return false;
    }
    // The remaining steps need just the vertex maps and groups, so the seam data can go.
    table->seams.clear();
    table->seamHash.clear();
    table->seamCmds.clear();
    return true;
}

// Joins the headers' index lists for each detail level, translating each index through vertexMaps,
// so CombineEmitVertices must have succeeded first. Its vertex limit is what lets the mapped
// values fit 16 bits. Triangle and corner order stay as in the source.
void CombineBuildTriangles(ComboTable* table) {
    for (ComboSet& set : table->combos)
        for (uint32_t d = 0; d < 3; ++d) {
            set.tris[d].clear();
            if (!set.indexCounts[d])
                continue;
            set.tris[d].reserve(set.indexCounts[d]);
            // A level that a header does not store separately is its level
            // before (the reader points both at the same indices).
            for (uint32_t h = 0; h < set.geoHdrs.size(); ++h) {
                const CModelGeoset& header = *set.geoHdrs[h];
                const uint16_t* list = header.indices.data() + header.indexStart[d];
                const std::vector<uint32_t>& map = set.vertexMaps[h];
                for (uint32_t i = 0; i < header.indexCount[d]; ++i)
                    set.tris[d].push_back(uint16_t(map[list[i]]));
            }
            ASSERT(set.tris[d].size() == set.indexCounts[d]);
        }
}

// Turns each set that has vertices into a finished geoset of the output model. It moves the vertex
// buffers out of the sets, so it comes last.
void CombineCreateGeosets(ComboTable* table) {
    CModelGeometry* out = table->out;
    for (ComboSet& set : table->combos) {
        // Such a set exists just for its clouds or cloths and gets no geoset.
        if (!set.vertexTotal) {
            ASSERT(!set.clouds.empty() || !set.cloths.empty());
            continue;
        }
        CModelGeoset geoset = {};
        geoset.mtlIndex = uint16_t(set.outIndex);
        geoset.fileFvf = set.geoHdrs[0]->fileFvf;
        geoset.fvf = set.fvf;
        geoset.vertexSize = set.vertexSize;
        geoset.vertexCount = uint32_t(set.verts.size() / set.vertexSize);
        // The order and the flags test must stay the same as in CombineNumberGroups: the group
        // numbered n there has to be the nth entry here, counting from 0, or the vertices would
        // name the wrong group.
        for (const GroupData& group : set.groups) {
            if (!group.flags)
                continue;
            geoset.groups.push_back(group.count);
            for (uint32_t k = 0; k < group.count; ++k) {
                // Transforms are rewritten from source ids to output matrix numbers. A flagged
                // group may hold only transforms that were given a place in the output, hence the
                // assert.
                const int32_t matrix = table->remap[group.transforms[k]].transform;
                ASSERT(matrix >= 0);
                geoset.transforms.push_back(uint32_t(matrix));
            }
        }
        geoset.groupCount = uint32_t(geoset.groups.size());
        geoset.transformCount = uint32_t(geoset.transforms.size());

        // Detail 1 shares detail 0 when it is as long, detail 2 shares
        // detail 1 likewise; the reader lays out loaded geosets the same
        // way, so the build treats both alike.
        const uint32_t counts[3] = {uint32_t(set.tris[0].size()), uint32_t(set.tris[1].size()),
                                    uint32_t(set.tris[2].size())};
        geoset.indices = set.tris[0];
        geoset.indexCount[0] = counts[0];
        geoset.indexStart[0] = 0;
        geoset.indexCount[1] = counts[1];
        geoset.indexStart[1] = 0;
        if (counts[1] != counts[0]) {
            geoset.indexStart[1] = uint32_t(geoset.indices.size());
            geoset.indices.insert(geoset.indices.end(), set.tris[1].begin(), set.tris[1].end());
        }
        geoset.indexCount[2] = counts[2];
        geoset.indexStart[2] = geoset.indexStart[1];
        // Counts of 300, 300 and 120 give starts 0, 0 and 300 and 420 stored indices. Only the
        // lengths are compared, not the indices themselves.
        if (counts[2] != counts[1]) {
            geoset.indexStart[2] = uint32_t(geoset.indices.size());
            geoset.indices.insert(geoset.indices.end(), set.tris[2].begin(), set.tris[2].end());
        }
        // The vertex count above is computed from set.verts, so it has to be read before this
        // move.
        geoset.vertices = std::move(set.verts);
        out->geosets.push_back(std::move(geoset));
    }
}

}  // namespace MdlCombine
