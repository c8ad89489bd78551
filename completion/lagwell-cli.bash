# bash completion for lagwell-cli: its flags, as its own --help lists them,
# and for --section the sections saved in the settings file that lagwell
# and lagwell-cli share.

# A group name of the settings file back to its section name. The name is
# spelled twice over: the programs first write '%', '/' and '\' as %25, %2F
# and %5C, and the first letter of "general" in any case but "General" as
# %47 or %67; then the toolkit writes '/' as '\' and every other character
# but a letter, digit, '_', '-' or '.' as %XX (%UXXXX above 0xFF). Both are
# undone here, the toolkit's first; in the programs' spelling '%' starts an
# escape and nothing else.
_lagwell_cli_section_name() {
    local in=$1 toolkit='' name='' c
    while [[ -n $in ]]; do
        if [[ $in =~ ^%U([0-9A-Fa-f]{4}) ]]; then
            printf -v c "\\u${BASH_REMATCH[1]}"
            in=${in:6}
        elif [[ $in =~ ^%([0-9A-Fa-f]{2}) ]]; then
            printf -v c "\\u00${BASH_REMATCH[1]}"
            in=${in:3}
        elif [[ ${in:0:1} == '\' ]]; then
            c=/
            in=${in:1}
        else
            c=${in:0:1}
            in=${in:1}
        fi
        toolkit+=$c
    done
    while [[ -n $toolkit ]]; do
        if [[ $toolkit =~ ^%([0-9A-Fa-f]{2}) ]]; then
            printf -v c "\\u00${BASH_REMATCH[1]}"
            toolkit=${toolkit:3}
        else
            c=${toolkit:0:1}
            toolkit=${toolkit:1}
        fi
        name+=$c
    done
    printf '%s\n' "$name"
}

# The saved sections, one a line. [General] (any case) holds the keys
# outside every group and names no section; the toolkit writes a group
# named "General" as [%General].
_lagwell_cli_sections() {
    local file=${XDG_CONFIG_HOME:-$HOME/.config}/Marlpit-Works/lagwell.ini line group
    [[ -r $file ]] || return 0
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%$'\r'}
        [[ $line =~ ^\[(.*)\][[:space:]]*$ ]] || continue
        group=${BASH_REMATCH[1]}
        case ${group,,} in
            general) continue ;;
            %general) group=${group:1} ;;
        esac
        _lagwell_cli_section_name "$group"
    done <"$file"
}

_lagwell_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev='' option=''
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The option whose value this word is: "--section NAME", or
    # "--section=NAME", which bash splits at the '='.
    if [[ $cur == = && $prev == -* ]]; then
        option=$prev
        cur=''
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi
    # One dash reads as two, as the program reads it.
    [[ $option == -[!-]* ]] && option=-$option

    # The flags and which of them take a value (an upper-case word after
    # the flag), from the program's own help.
    local help flags=() valued=() line
    help=$("${COMP_WORDS[0]}" --help 2>/dev/null)
    while IFS= read -r line; do
        [[ $line =~ ^\ +(--[a-z-]+)(\ [A-Z]|$|\ \ ) ]] || continue
        flags+=("${BASH_REMATCH[1]}")
        [[ ${BASH_REMATCH[2]} == ' '[A-Z] ]] && valued+=("${BASH_REMATCH[1]}")
    done <<<"$help"

    local takes_value='' flag
    for flag in "${valued[@]}"; do [[ $option == "$flag" ]] && takes_value=1; done

    if [[ -n $takes_value ]]; then
        case $option in
            --section)
                # The word as typed may hold quotes or backslashes; names
                # are matched on what they stand for and offered quoted.
                local typed=$cur name
                typed=${typed#[\'\"]}
                typed=${typed//\\/}
                while IFS= read -r name; do
                    [[ $name == "$typed"* ]] && COMPREPLY+=("$(printf '%q' "$name")")
                done < <(_lagwell_cli_sections)
                ;;
            --plot)
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -f -- "$cur")
                ;;
        esac
        return 0
    fi

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${flags[*]}" -- "$cur")
        return 0
    fi
    # The picture --plot writes.
    local word
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        if [[ $word == --plot ]]; then
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
        fi
    done
}

complete -F _lagwell_cli lagwell-cli
