/*
 * Works out which resources would lose their last root if a draft slot's link were removed, while
 * leaving the project as it is. inspect goes from the slot to its staged resource and on to the
 * root on that resource; a missing slot throws, while a missing resource or root ends early with
 * no entries. Otherwise it collects what the resource reaches and looks, for each resource found,
 * for other roots that reach it. RootLabels turns those roots into text. The lookup tables hold
 * pointers into the project, so it must stay unmodified during the call.
 */
#include "Slots/DraftRemovalInspector.h"

#include "Document/ProjectError.h"
#include "Document/ResourceGraphIndex.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace tessaro {

std::size_t DraftRemovalPreview::unreferencedCount() const noexcept {
    return static_cast<std::size_t>(std::count_if(
        entries.begin(), entries.end(), [](const DraftRemovalEntry& e) { return e.becomesUnreferenced; }));
}

namespace DraftRemovalInspector {

namespace {

constexpr std::size_t kShortIDDigits = 8;

// The reference points into `project`, so it is valid only as long as the project's set lists are
// not changed. The scan stops at the first slot with the id.
const DraftSlot& findSlot(const KronosProject& project, const UUID& slotID) {
    for (const DraftSetlist& setlist : project.draftSetlists) {
        for (const DraftSlot& slot : setlist.slots) {
            if (slot.id == slotID) {
                return slot;
            }
        }
    }
    throw ProjectError::missingDraftSlot();
}

// Gives null when nothing matches; otherwise a pointer into `elements`, which dangles once that
// vector is destroyed or reallocates.
template <typename Element, typename Predicate>
const Element* firstWhere(const std::vector<Element>& elements, Predicate&& predicate) {
    const auto found = std::find_if(elements.begin(), elements.end(), predicate);
    return found == elements.end() ? nullptr : &*found;
}

// Labels for the roots of the project, made on first use.
class RootLabels {
public:
    explicit RootLabels(const KronosProject& project) : project_(project) {
        for (const Resource& resource : project.resources) {
            resources_.emplace(resource.id, &resource);
        }
    }

    std::string label(const ProjectRoot& root) {
        const auto resource = resources_.find(root.resourceID);
        // A root whose resource is not in the project still gets a label, its bare role, rather
        // than an error.
        if (resource == resources_.end()) {
            return root.role;
        }
        // When the address is no UUID, or names a slot that no draft set list holds, control falls
        // through to the general form below.
        if (root.role == ProjectRoot::kDraftSlotSamplesRole) {
            if (const std::optional<std::string> slot = slotLabel(*resource->second)) {
                return *slot;
            }
        }
        return root.role + ": " + resource->second->displayName;
    }

private:
    struct Place {
        const DraftSetlist* setlist;
        std::size_t index;
    };

    std::optional<std::string> slotLabel(const Resource& resource) {
        const std::optional<UUID> id = UUID::fromString(resource.originalAddress);
        if (!id) {
            return std::nullopt;
        }
        // The map of all slots is built once, on the first address that parses, so a project
        // without draft slot roots never pays for it. Like findSlot, emplace keeps the first place
        // found for an id.
        if (!places_) {
            places_.emplace();
            for (const DraftSetlist& setlist : project_.draftSetlists) {
                for (std::size_t index = 0; index < setlist.slots.size(); ++index) {
                    places_->emplace(setlist.slots[index].id, Place{&setlist, index});
                }
            }
        }
        const auto place = places_->find(*id);
        if (place == places_->end()) {
            return std::nullopt;
        }
        const DraftSlot& slot = place->second.setlist->slots[place->second.index];
        // Index 0 of set list "Live" holding slot "Piano" gives "Live #1: Piano [" followed by
        // eight digits and "]".
        return place->second.setlist->name + " #" + std::to_string(place->second.index + 1) + ": " +
               slot.name + " [" + slot.id.toString().substr(0, kShortIDDigits) + "]";
    }

    const KronosProject& project_;
    std::unordered_map<UUID, const Resource*> resources_;
    std::optional<std::unordered_map<UUID, Place>> places_;
};

} // namespace

DraftRemovalPreview inspect(const UUID& slotID, const KronosProject& project) {
    project.validate();
    const DraftSlot& slot = findSlot(project, slotID);
    DraftRemovalPreview preview{slot.name, false, {}};

    const std::string slotAddress = slot.id.toString();
    // The address is compared as text, so it must be spelled exactly as toString writes it;
    // slotLabel parses the address instead.
    const Resource* own = firstWhere(project.resources, [&](const Resource& resource) {
        return resource.kind == Resource::kDraftSlotKind && resource.sourceID == slot.sourceID &&
               resource.originalAddress == slotAddress;
    });
    if (own == nullptr) {
        return preview;
    }
    const ProjectRoot* root = firstWhere(project.roots, [&](const ProjectRoot& candidate) {
        return candidate.role == ProjectRoot::kDraftSlotSamplesRole && candidate.resourceID == own->id;
    });
    if (root == nullptr) {
        return preview;
    }
    preview.hasStagedGraph = true;

    // Which other roots need a resource is asked backwards, from each needed resource to the resources
    // that reach it: the graph is walked once per needed resource instead of once per root.
    const ResourceGraphIndex graph(project.dependencies);
    std::unordered_set<UUID> needed = graph.reachable(std::span<const UUID>(&own->id, 1));
    // The slot's own resource must not be listed among the things it needs.
    needed.erase(own->id);
    std::unordered_multimap<UUID, const ProjectRoot*> rootsOn;
    for (const ProjectRoot& other : project.roots) {
        // Only the slot's own root is left out, and by its id: a second root on the same resource
        // still counts as a user of everything that resource needs. The multimap keeps several
        // roots on one resource apart.
        if (other.id != root->id) {
            rootsOn.emplace(other.resourceID, &other);
        }
    }
    RootLabels labels(project);
    std::unordered_map<UUID, std::string> labelOf; // by root id, made once per root
    // Walking the project's resources instead of the unordered `needed` set gives entries a
    // repeatable order, which the stable sort at the end relies on for ties.
    for (const Resource& resource : project.resources) {
        if (!needed.contains(resource.id)) {
            continue;
        }
        DraftRemovalEntry entry{resource.id, resource.kind, resource.originalAddress, resource.displayName,
                                {},          false};
        for (const UUID& owner : graph.reaching(resource.id)) {
            const auto [first, last] = rootsOn.equal_range(owner);
            for (auto user = first; user != last; ++user) {
                const ProjectRoot& other = *user->second;
                // One root can reach many needed resources, so its label is looked up by root id
                // before it is built.
                auto known = labelOf.find(other.id);
                if (known == labelOf.end()) {
                    known = labelOf.emplace(other.id, labels.label(other)).first;
                }
                entry.usedByOtherRoots.push_back(known->second);
            }
        }
        std::sort(entry.usedByOtherRoots.begin(), entry.usedByOtherRoots.end());
        // This holds because a label is added for every root found, even when two roots share the
        // same text. Dropping a root from the list would wrongly report the resource as freed.
        entry.becomesUnreferenced = entry.usedByOtherRoots.empty();
        preview.entries.push_back(std::move(entry));
    }
    std::stable_sort(preview.entries.begin(), preview.entries.end(),
                     [](const DraftRemovalEntry& a, const DraftRemovalEntry& b) {
                         return std::tie(a.kind, a.name, a.address) < std::tie(b.kind, b.name, b.address);
                     });
    return preview;
}

} // namespace DraftRemovalInspector

} // namespace tessaro
