/*
 * Builds small dependency graphs by hand and checks which resources a walk reaches from a start,
 * in both directions, and which ones a project needs, retains or could remove for a root. A test
 * registers names first and then adds edges and roots, because the helpers look names up in the
 * shared map and throw for a name not yet registered. Expected results are written as names and
 * compared as sets, so the order of a walk plays no part. The last tests fix which error comes
 * first when a query meets an invalid project or an unknown root.
 */
#include "Document/KronosProject.h"
#include "Document/ResourceGraphIndex.h"
#include "Tests/Support/ErrorExpectations.h"

#include <gtest/gtest.h>
#include <map>

namespace tessaro {
namespace {

// A project whose graph is built by the test: resources named by letter, all of one source.
class ResourceGraph : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so the source already has its random id when
    // it is listed in the project.
    ResourceGraph() { project.sources = {SourceVersion{source, "fingerprint", "/Sets", {}, {}, {}, {}}}; }

    // Names must be unique within a test: registering one twice would add a second resource and
    // point the name at it, leaving the first unreachable by name.
    UUID resource(const std::string& name) {
        const UUID id = UUID::random();
        project.resources.push_back({id, source, "sample-file", name, name, {}, {}});
        ids[name] = id;
        return id;
    }
    // The edge runs from the owner to what it needs. A misspelt name makes at() throw, so no edge
    // with an empty id can slip in.
    void depend(const std::string& owner, const std::string& required) {
        project.dependencies.push_back({ids.at(owner), ids.at(required)});
    }
    UUID root(const std::string& name) {
        const UUID id = UUID::random();
        project.roots.push_back({id, ids.at(name), "samples"});
        return id;
    }
    std::unordered_set<UUID> set(std::initializer_list<std::string> names) {
        std::unordered_set<UUID> result;
        for (const std::string& name : names) {
            result.insert(ids.at(name));
        }
        return result;
    }

    UUID source = UUID::random();
    KronosProject project;
    std::map<std::string, UUID> ids;
};

// The index walks both directions over numbered resources: cycles, repeated edges and a resource that
// requires itself are walked once, and a start that no dependency names is reached alone.
TEST_F(ResourceGraph, IndexWalksBothDirections) {
    for (const char* name : {"a", "b", "c", "d", "e", "lonely"}) {
        resource(name);
    }
    depend("a", "b");
    depend("b", "c");
    depend("c", "a");
    depend("a", "b");
    depend("d", "c");
    depend("e", "e");
    const ResourceGraphIndex index(project.dependencies);
    const auto from = [&](std::initializer_list<std::string> names) {
        std::vector<UUID> starts;
        for (const std::string& name : names) {
            starts.push_back(ids.at(name));
        }
        return index.reachable(starts);
    };
    EXPECT_EQ(from({"a"}), set({"a", "b", "c"}));
    EXPECT_EQ(from({"d"}), set({"d", "a", "b", "c"}));
    EXPECT_EQ(from({"e", "lonely"}), set({"e", "lonely"}));
    EXPECT_EQ(from({}), set({}));
    // Backwards from c: b and d require it directly, a requires b, and c itself requires a, which
    // closes the cycle. Only e and lonely stay out.
    EXPECT_EQ(index.reaching(ids.at("c")), set({"a", "b", "c", "d"}));
    EXPECT_EQ(index.reaching(ids.at("d")), set({"d"}));
    EXPECT_EQ(index.reaching(ids.at("e")), set({"e"}));
    EXPECT_EQ(index.reaching(ids.at("lonely")), set({"lonely"}));
}

TEST_F(ResourceGraph, RootWithoutDependenciesNeedsOnlyItsResource) {
    resource("A");
    const UUID rootA = root("A");

    EXPECT_EQ(project.resourcesNeeded(rootA), set({"A"}));
    // With its single root set aside nothing retains A, so the set needed by the root is removable
    // as a whole.
    EXPECT_EQ(project.removableResources(rootA), set({"A"}));
}

TEST_F(ResourceGraph, CycleIsWalkedOnceAndUnreachedResourcesAppearNowhere) {
    for (const char* name : {"A", "B", "C", "Orphan"}) {
        resource(name);
    }
    depend("A", "B");
    depend("B", "A");
    depend("B", "C");
    const UUID rootA = root("A");

    EXPECT_EQ(project.resourcesNeeded(rootA), set({"A", "B", "C"}));
    // std::nullopt sets no root aside, so this is what the roots hold together; Orphan is missing
    // because no root leads to it.
    EXPECT_EQ(project.retainedResources(std::nullopt), set({"A", "B", "C"}));
    EXPECT_EQ(project.removableResources(rootA), set({"A", "B", "C"}));
}

TEST_F(ResourceGraph, SharedResourcesAreRetainedAndOnlyPrivateOnesRemovable) {
    for (const char* name : {"Slot1", "Slot2", "Shared", "Private"}) {
        resource(name);
    }
    depend("Slot1", "Shared");
    depend("Slot1", "Private");
    depend("Slot2", "Shared");
    const UUID first = root("Slot1");
    root("Slot2");

    // Setting the first root aside leaves Slot2 and what it requires. Slot1 needs Slot1, Shared
    // and Private; taking away the retained Shared leaves the other two as removable.
    EXPECT_EQ(project.retainedResources(first), set({"Slot2", "Shared"}));
    EXPECT_EQ(project.removableResources(first), set({"Slot1", "Private"}));
    // An id that matches no root sets nothing aside and raises no error here, unlike in
    // removableResources.
    EXPECT_EQ(project.retainedResources(UUID::random()), project.retainedResources(std::nullopt));
}

TEST_F(ResourceGraph, TwoRootsOnOneResourceLeaveNothingRemovable) {
    resource("A");
    const UUID first = root("A");
    root("A");

    // The second root has an id of its own and still retains A after the first is set aside.
    EXPECT_TRUE(project.removableResources(first).empty());
}

TEST_F(ResourceGraph, UnknownRootIsMissingEvenBeforeValidation) {
    resource("A");
    root("A");
    project.schemaVersion = 23; // would fail validation

    // The two queries check in a different order: removableResources looks for the root before it
    // validates, while resourcesNeeded validates first and so reports the schema even for a root
    // that exists.
    test::expectErrorCase<ProjectError>([&] { project.removableResources(UUID::random()); },
                                        ProjectError::Case::missingRoot);
    test::expectErrorCase<ProjectError>([&] { project.resourcesNeeded(project.roots[0].id); },
                                        ProjectError::Case::unsupportedSchema);

    project.schemaVersion = KronosProject::currentSchema;
    test::expectErrorCase<ProjectError>([&] { project.resourcesNeeded(UUID::random()); },
                                        ProjectError::Case::missingRoot);
}

TEST_F(ResourceGraph, QueriesValidateTheProject) {
    resource("A");
    root("A");
    // The edge is pushed directly because depend() can't express an endpoint that has no resource.
    project.dependencies.push_back({ids.at("A"), UUID::random()});

    test::expectErrorCase<ProjectError>([&] { project.retainedResources(std::nullopt); },
                                        ProjectError::Case::missingDependencyEndpoint);
    test::expectErrorCase<ProjectError>([&] { project.removableResources(project.roots[0].id); },
                                        ProjectError::Case::missingDependencyEndpoint);
}

} // namespace
} // namespace tessaro
