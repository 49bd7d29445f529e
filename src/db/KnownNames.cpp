#include "db/KnownNames.h"

#include <set>

#include "db/DatabaseLoader.h"

namespace hoardex {

std::vector<PastedLine> sortPasted(std::string_view folded, const ObjectStore& store,
                                   const std::filesystem::path& fileInUse, const GameShape& shape) {
    DatabaseLoader loader(shape);
    const bool compiled = loader.compile().ok;
    std::vector<PastedLine> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folded.find('\n', start);
        PastedLine pasted;
        pasted.line = std::string(folded.substr(start, end == std::string_view::npos ? end : end - start));
        if (const auto object = compiled ? loader.objectOf(pasted.line) : std::nullopt) {
            pasted.name = std::string(object->name);
            pasted.type = std::string(object->type);
            const std::optional<std::string_view> held = store.allObjects().find(pasted.name);
            if (!held) {
                pasted.kind = NameKind::New;
            } else {
                pasted.held = std::string(*held);
                pasted.kind =
                    sameObjectText(pasted.held, pasted.line, shape.objectStart) ? NameKind::Same : NameKind::Different;
                const auto source = store.sourceOf(pasted.name);
                std::error_code ignored;
                pasted.heldElsewhere = !source || !std::filesystem::equivalent(*source, fileInUse, ignored);
            }
        }
        lines.push_back(std::move(pasted));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

bool anyKnown(const std::vector<PastedLine>& lines) {
    for (const PastedLine& line : lines)
        if (line.kind == NameKind::Same || line.kind == NameKind::Different)
            return true;
    return false;
}

AddPlan planAdd(const std::vector<PastedLine>& lines, AddChoice choice) {
    AddPlan plan;
    // Holds views into the names in `lines`, which outlive this set.
    std::set<std::string_view> replaced;
    for (const PastedLine& line : lines) {
        if (choice != AddChoice::AddAll && line.kind == NameKind::Same)
            continue;
        // A name pasted twice replaces its line once; the second goes at the end like any repeat.
        if (choice == AddChoice::ReplaceOld && line.kind == NameKind::Different && !line.heldElsewhere &&
            replaced.insert(line.name).second) {
            plan.replace.push_back(line);
            continue;
        }
        // The flag is tested, not the text: an empty first line followed by "x" must give "\nx",
        // and a check for empty text would drop that line feed.
        if (plan.appendAny)
            plan.append += '\n';
        plan.append += line.line;
        plan.appendAny = true;
    }
    return plan;
}

} // namespace hoardex
