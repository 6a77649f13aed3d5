-- Live changes of a table with a mask (masked.<table>(row), as the schema
-- defines for "users"): each subscriber gets the row as they may see it.

-- One entry per entry of `p_claims`: the new row `p_new` as masked for that
-- subscriber, or null when they may not read the stored row, or when their
-- view of it is the same as of the old row `p_old` (an update that changed
-- only what they cannot see tells them nothing). A failure answers null.
-- Called by the gateway as the superuser, in a statement of its own.
create or replace function realtime.masked_for(p_table regclass, p_new jsonb, p_old jsonb, p_claims jsonb[])
returns jsonb[]
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    mask text := format('select to_jsonb(s) from jsonb_populate_record(null::%s, $1) r'
                        ' cross join lateral masked.%I(r) s',
                        p_table, (select c.relname from pg_class c where c.oid = p_table));
    visible boolean[] := realtime.visible_to(p_table, p_new, p_claims);
    claims jsonb;
    seen jsonb;
    before jsonb;
    result jsonb[] := '{}';
begin
    for i in 1 .. coalesce(cardinality(p_claims), 0) loop
        seen := null;
        if visible[i] then
            claims := p_claims[i];
            perform set_config('request.jwt.claims', claims::text, true);
            perform set_config('request.jwt.claim.sub', coalesce(claims ->> 'sub', ''), true);
            perform set_config('request.jwt.claim.role', coalesce(claims ->> 'role', ''), true);
            begin
                perform set_config('role', coalesce(claims ->> 'role', 'anon'), true);
                execute mask into seen using p_new;
                if p_old is not null then
                    execute mask into before using p_old;
                    if before = seen then
                        seen := null;
                    end if;
                end if;
            exception when others then
                raise log 'realtime: masking a change as role % failed and sent nothing: % (%)',
                    coalesce(claims ->> 'role', 'anon'), sqlerrm, sqlstate;
                seen := null;
            end;
            perform set_config('role', 'none', true);
        end if;
        result := array_append(result, seen);
    end loop;
    return result;
end
$$;
revoke all on function realtime.masked_for(regclass, jsonb, jsonb, jsonb[]) from public;
