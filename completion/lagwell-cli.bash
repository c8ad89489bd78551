# bash completion for lagwell-cli: its flags, as its own --help lists them,
# file names for --plot, --schedule and --capture, and for --section the sections saved
# in the settings file that lagwell and lagwell-cli share.

# The text of a JSON string, its quotes taken off, in the variable named
# by $2. Fails for a text no argument can carry: one with a NUL or half a
# UTF-16 pair.
_lagwell_cli_json_text() {
    local in=$1 out='' c hex low
    while [[ $in == *\\* ]]; do
        out+=${in%%\\*}
        in=${in#*\\}
        c=${in:0:1}
        in=${in:1}
        case $c in
            n) out+=$'\n' ;;
            r) out+=$'\r' ;;
            t) out+=$'\t' ;;
            b) out+=$'\b' ;;
            f) out+=$'\f' ;;
            u)
                hex=${in:0:4}
                in=${in:4}
                [[ $hex =~ ^[0-9A-Fa-f]{4}$ ]] && ((16#$hex != 0)) || return 1
                if ((16#$hex >= 0xD800 && 16#$hex <= 0xDBFF)); then
                    low=${in:2:4}
                    [[ ${in:0:2} == '\u' && $low =~ ^[Dd][C-Fc-f][0-9A-Fa-f]{2}$ ]] || return 1
                    in=${in:6}
                    printf -v c '\\U%08X' $((0x10000 + ((16#$hex - 0xD800) << 10) + 16#$low - 0xDC00))
                    printf -v c '%b' "$c"
                elif ((16#$hex >= 0xDC00 && 16#$hex <= 0xDFFF)); then
                    return 1
                else
                    printf -v c '%b' "\\u$hex"
                fi
                out+=$c
                ;;
            *) out+=$c ;; # \" \\ \/
        esac
    done
    printf -v "$2" '%s' "$out$in"
}

# The sections saved in the settings file, as lagwell-cli itself lists them
# (so that a hand-written or damaged file reads as the program reads it),
# into the array _lagwell_cli_names, which the caller makes local. The
# program is $1, as typed on the command line; it gets 3 seconds, so a TAB
# never hangs. awk takes the "section" string out of each JSON line, still
# escaped: in compact JSON the text "section":" is found only as that key,
# as every quote inside a string is escaped, and the string ends at the
# first quote that no backslash escapes.
_lagwell_cli_sections() {
    local texts text name
    _lagwell_cli_names=()
    mapfile -t texts < <(timeout -k 1 3 "$1" --list --json 2>/dev/null </dev/null | awk '{
        i = index($0, "\"section\":\"")
        if (!i) next
        s = substr($0, i + 11)
        out = ""
        while (match(s, /^[^"\\]*\\./)) {
            out = out substr(s, 1, RLENGTH)
            s = substr(s, RLENGTH + 1)
        }
        quote = index(s, "\"")
        if (quote) print out substr(s, 1, quote - 1)
    }')
    # Most files have no name with an escape: no loop over them then.
    if [[ ${texts[*]} != *\\* ]]; then
        _lagwell_cli_names=("${texts[@]}")
        return 0
    fi
    for text in "${texts[@]}"; do
        if [[ $text == *\\* ]]; then
            _lagwell_cli_json_text "$text" name || continue
        else
            name=$text
        fi
        _lagwell_cli_names+=("$name")
    done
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
    help=$(timeout -k 1 3 "${COMP_WORDS[0]}" --help 2>/dev/null </dev/null)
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
                # %q writes a newline as $'\n', so one line is one name.
                local typed=$cur name matches=() quoted _lagwell_cli_names
                typed=${typed#[\'\"]}
                typed=${typed//\\/}
                _lagwell_cli_sections "${COMP_WORDS[0]}"
                for name in "${_lagwell_cli_names[@]}"; do
                    [[ $name == "$typed"* ]] && matches+=("$name")
                done
                if ((${#matches[@]})); then
                    printf -v quoted '%q\n' "${matches[@]}"
                    mapfile -t COMPREPLY <<<"${quoted%$'\n'}"
                fi
                ;;
            --jitter-dist)
                mapfile -t COMPREPLY < <(compgen -W "uniform normal pareto paretonormal" -- "$cur")
                ;;
            --loss-gemodel)
                mapfile -t COMPREPLY < <(compgen -W "none" -- "$cur")
                ;;
            --plot | --schedule | --capture)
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
