-- Live changes of a table with a mask (masked.<table>(row, viewer, trusted),
-- as the schema defines for "users"): each subscriber gets the row as they
-- may see it.

-- One entry per entry of `p_claims`: the new row `p_new` as masked for that
-- subscriber, or null when they may not read the stored row, or when their
-- view of it is the same as of the old row `p_old` (an update that changed
-- only what they cannot see tells them nothing). All entries are masked in
-- one statement, each for the profile its claims name (what app.me() reads
-- under them); a failure answers null for every entry. Called by the gateway
-- as the superuser, in a statement of its own.
create or replace function realtime.masked_for(p_table regclass, p_new jsonb, p_old jsonb, p_claims jsonb[])
returns jsonb[]
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    mask text := format('(select to_jsonb(s) from jsonb_populate_record(null::%s, %%s) r'
                        ' cross join lateral masked.%I(r, w.viewer, w.trusted) s)',
                        p_table, (select c.relname from pg_class c where c.oid = p_table));
    visible boolean[] := realtime.visible_to(p_table, p_new, p_claims);
    result jsonb[];
begin
    execute format(
        'select array_agg(case when v.ok and m.seen is distinct from m.before then m.seen end order by c.ord)'
        '  from unnest($3::jsonb[]) with ordinality as c(claims, ord)'
        '  join unnest($4::boolean[]) with ordinality as v(ok, ord) on v.ord = c.ord'
        '  cross join lateral (select coalesce(c.claims ->> ''role'', ''anon'') not in (''anon'', ''authenticated'')'
        '                             as trusted,'
        '                             (select u.id from public.users u'
        '                               where u.auth_id = app.try_uuid(c.claims ->> ''sub'')) as viewer) w'
        '  cross join lateral (select %s as seen, %s as before) m',
        format(mask, '$1'), 'case when $2 is not null then ' || format(mask, '$2') || ' end')
        into result using p_new, p_old, p_claims, visible;
    return coalesce(result, '{}');
exception when others then
    raise log 'realtime: masking a change of % failed and sent nothing: % (%)', p_table, sqlerrm, sqlstate;
    return array_fill(null::jsonb, array[coalesce(cardinality(p_claims), 0)]);
end
$$;
revoke all on function realtime.masked_for(regclass, jsonb, jsonb, jsonb[]) from public;
