# Run after a test program is built: lists its tests and writes a CTest file that runs them in groups.
# Starting an instrumented test program costs a fifth of a second; started once per test, that was a third
# of the sanitised suite's time, and once per suite still a tenth. The tests named in TestCosts.cmake run
# long enough to keep a process of their own, and the suites it names one process each, so that they spread
# over the cores; the other suites run packed, several in one process. Every group's COST is its number of
# tests, or its seconds where TestCosts.cmake names it, so that longer groups start first when CTest has no
# timings yet. A test whose body calls GTEST_SKIP also gets a process of its own, so that CTest's summary
# shows it as skipped when it skips instead of counting it among the passes of its group.
#   -D program=<test program> -D output=<CTest file> -D costs=<TestCosts.cmake>
#   -D sources=<folder of the test sources> -D workdir=<working directory> -D environment=<VAR=value;...>
#   -D labels=<CTest labels of every group, e.g. "window">
cmake_policy(VERSION 3.25)

execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result
    TIMEOUT 120)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${program} failed (${result}):\n${listing}")
endif()

include("${costs}")
set(own_processes)
set(tessaro_remaining_costs ${tessaro_test_costs})
while(tessaro_remaining_costs)
    list(POP_FRONT tessaro_remaining_costs name cost)
    list(APPEND own_processes "${name}")
    set("cost_${name}" ${cost})
endwhile()
set(tessaro_remaining_costs ${tessaro_suite_costs})
while(tessaro_remaining_costs)
    list(POP_FRONT tessaro_remaining_costs name cost)
    set("suite_cost_${name}" ${cost})
endwhile()

# The tests that may skip: each "TEST(Suite, Name)" or "TEST_F(Suite, Name)" whose body, up to the next
# test, calls GTEST_SKIP. A skip outside every test body (in a helper above the first test) cannot be
# told apart, so it is refused here.
file(GLOB_RECURSE test_sources "${sources}/*.cpp")
foreach(source IN LISTS test_sources)
    file(READ "${source}" text)
    if(NOT text MATCHES "GTEST_SKIP")
        continue()
    endif()
    # Semicolons and brackets would split or join CMake list items; they mean nothing here.
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REPLACE "\nTEST" ";TEST" parts "${text}")
    list(POP_FRONT parts head)
    if(head MATCHES "GTEST_SKIP")
        message(FATAL_ERROR "${source}: GTEST_SKIP outside a test body; call it in the test itself")
    endif()
    foreach(part IN LISTS parts)
        if(part MATCHES "^TEST(_F)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
            set(skipping_test "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
            if(part MATCHES "GTEST_SKIP" AND NOT skipping_test IN_LIST own_processes)
                list(APPEND own_processes "${skipping_test}")
                set("cost_${skipping_test}" 1)
            endif()
        endif()
    endforeach()
endforeach()

# Brackets keep names with semicolons or quotes (parameter values never reach the name) literal.
function(tessaro_bracket value out)
    set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

set(content "")
set(groups)
string(REPLACE "\n" ";" lines "${listing}")
set(suite "")
foreach(line IN LISTS lines)
    # A comment after the name carries the type or value of a parameterised test.
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "")
        continue()
    endif()
    if(line MATCHES "^  +(.+)$")
        set(test "${suite}.${CMAKE_MATCH_1}")
        if(test IN_LIST own_processes)
            list(APPEND "own_${suite}" "${test}")
        else()
            math(EXPR "count_${suite}" "${count_${suite}} + 1")
        endif()
    elseif(line MATCHES "^(.+)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        list(APPEND groups "${suite}")
        set("count_${suite}" 0)
        set("own_${suite}")
    endif()
endforeach()

tessaro_bracket("${program}" program_text)
tessaro_bracket("${workdir}" workdir_text)
set(environment_property "")
if(environment)
    tessaro_bracket("${environment}" environment_value)
    set(environment_property " ENVIRONMENT ${environment_value}")
endif()

set(labels_property "")
if(labels)
    tessaro_bracket("${labels}" labels_value)
    set(labels_property " LABELS ${labels_value}")
endif()

# Writes one CTest test that runs the tests `filter` selects in one process.
function(tessaro_add_group name filter cost)
    tessaro_bracket("${name}" name_text)
    tessaro_bracket("--gtest_filter=${filter}" filter_text)
    string(APPEND content "add_test(${name_text} ${program_text} ${filter_text})\n")
    string(APPEND content "set_tests_properties(${name_text} PROPERTIES WORKING_DIRECTORY ${workdir_text}")
    string(APPEND content "${environment_property}${labels_property} COST ${cost}")
    if(name IN_LIST tessaro_resident_memory_tests)
        string(APPEND content " ENVIRONMENT_MODIFICATION [==[ASAN_OPTIONS=string_append::quarantine_size_mb=0]==]")
    endif()
    string(APPEND content " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    set(content "${content}" PARENT_SCOPE)
endfunction()

# The suites TestCosts.cmake does not name run quickly, most of them in well under a second: their
# process's start and end (a fifth of a second of an instrumented program) cost more than their tests.
# They run packed, consecutive suites in one process until it holds at least this many tests; the pack is
# named after its first suite and the number of suites that follow it.
set(pack_tests 16)

# Writes the pack of suites gathered so far, if any, and starts the next.
macro(tessaro_flush_pack)
    if(pack_suites)
        # One negative part after every positive pattern: GoogleTest's filter takes the form "a:b-c:d".
        list(JOIN pack_filters ":" filter)
        if(pack_excluded)
            list(JOIN pack_excluded ":" excluded)
            string(APPEND filter "-${excluded}")
        endif()
        list(GET pack_suites 0 pack_name)
        list(LENGTH pack_suites suites)
        if(suites GREATER 1)
            math(EXPR others "${suites} - 1")
            string(APPEND pack_name "+${others}")
        endif()
        tessaro_add_group("${pack_name}" "${filter}" ${pack_count})
    endif()
    set(pack_filters)
    set(pack_suites)
    set(pack_excluded)
    set(pack_count 0)
endmacro()

tessaro_flush_pack()
foreach(suite IN LISTS groups)
    foreach(test IN LISTS "own_${suite}")
        tessaro_add_group("${test}" "${test}" ${cost_${test}})
    endforeach()
    if("${count_${suite}}" EQUAL 0)
        continue()
    endif()
    set(filter "${suite}.*")
    if(own_${suite})
        list(JOIN "own_${suite}" ":" excluded)
        string(APPEND filter "-${excluded}")
    endif()
    if(DEFINED "suite_cost_${suite}")
        tessaro_add_group("${suite}" "${filter}" ${suite_cost_${suite}})
        continue()
    endif()
    list(APPEND pack_suites "${suite}")
    list(APPEND pack_filters "${suite}.*")
    foreach(test IN LISTS "own_${suite}")
        list(APPEND pack_excluded "${test}")
    endforeach()
    math(EXPR pack_count "${pack_count} + ${count_${suite}}")
    if(pack_count LESS pack_tests)
        continue()
    endif()
    tessaro_flush_pack()
endforeach()
tessaro_flush_pack()

# Written only when it changes, so that an unchanged program does not touch CTest's file.
set(previous "")
if(EXISTS "${output}")
    file(READ "${output}" previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE "${output}" "${content}")
endif()
