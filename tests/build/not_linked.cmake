# cmake -DLIBS=<a|b|...> -DFORBIDDEN=<target> [-DEXPECT_LINKED=ON] -P not_linked.cmake
# cmake -DLIBS=<a|b|...> -DANY_INTERNALS=ON [-DEXPECT_LINKED=ON] -P not_linked.cmake
# Fails when the target whose link libraries LIBS lists (direct and interface, '|'-separated)
# links FORBIDDEN or its internals (with ANY_INTERNALS: any library's internals); with
# EXPECT_LINKED, fails when it does not (the control).
string(REPLACE "|" ";" libs "${LIBS}")
set(linked OFF)
foreach(lib IN LISTS libs)
    # A static library's private links come in its interface as the text $<LINK_ONLY:x>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(ANY_INTERNALS)
        if(lib MATCHES "_internals$")
            set(linked ON)
            set(FORBIDDEN "${lib}")
        endif()
    elseif(lib STREQUAL "${FORBIDDEN}" OR lib STREQUAL "${FORBIDDEN}_internals")
        set(linked ON)
    endif()
endforeach()
if(EXPECT_LINKED AND NOT linked)
    message(FATAL_ERROR "${FORBIDDEN}${ANY_INTERNALS} is not among: ${LIBS}")
elseif(NOT EXPECT_LINKED AND linked)
    message(FATAL_ERROR "${FORBIDDEN} is linked: ${LIBS}")
endif()
