# bash completion for tessaly-cli: the verbs, and the options of each verb; other words complete
# as file names. tests/dist checks these lists against `tessaly-cli --help`: a new verb or
# option goes here and in the manual page.
_tessaly_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local verbs="info list watch flash history image images backup set-model doctor report"
    local choice="--serial --port"
    local -A options=(
        [info]="-h --help --json $choice"
        [list]="-h --help --json"
        [watch]="-h --help --json $choice"
        [flash]="-h --help --dry-run --wait --json --progress $choice"
        [history]="-h --help -o --output --json --progress $choice"
        [image]="-h --help -o --output --json --progress $choice"
        [images]="-h --help -d --dir --json --progress $choice"
        [backup]="-h --help --all --keep --verify --json --progress $choice"
        [set-model]="-h --help --json $choice"
        [doctor]="-h --help --json"
        [report]="-h --help --json"
    )
    COMPREPLY=()
    if [[ ${COMP_WORDS[COMP_CWORD - 1]} == --progress ]]; then
        mapfile -t COMPREPLY < <(compgen -W "auto bar plain none" -- "$cur")
        return
    fi
    # The verb is the first word that is neither an option of the program nor --trace's file.
    local i=1 verb=
    while ((i < COMP_CWORD)); do
        case ${COMP_WORDS[i]} in
        --trace) ((i += 2)) ;;
        -*) ((i += 1)) ;;
        *) verb=${COMP_WORDS[i]}; break ;;
        esac
    done
    if [[ -z $verb ]]; then
        [[ ${COMP_WORDS[COMP_CWORD - 1]} == --trace ]] && return  # a file name
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "-h --help --version --trace -v --verbose" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$verbs" -- "$cur")
        fi
        return
    fi
    if [[ $cur == -* && -n ${options[$verb]+set} ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options[$verb]}" -- "$cur")
    fi
    # Nothing else here: file names, by `complete -o default`.
} &&
    complete -o default -F _tessaly_cli tessaly-cli
