-- Change capture for the gateway's live feed. Every table in the
-- "supabase_realtime" publication gets a row trigger that writes the change to
-- an outbox and notifies its id only: a notification carries at most 8000
-- bytes, a changed row may be far larger. No client role may read the outbox.

create schema if not exists realtime;
revoke all on schema realtime from public;

create table if not exists realtime.outbox (
    id bigint generated always as identity primary key,
    schema_name text not null,
    table_name text not null,
    type text not null check (type in ('INSERT', 'UPDATE', 'DELETE')),
    record jsonb,
    old_record jsonb,
    commit_timestamp timestamptz not null default clock_timestamp()
);
create index if not exists outbox_commit_timestamp_idx on realtime.outbox (commit_timestamp);
revoke all on realtime.outbox from public, anon, authenticated, service_role;

-- Runs as its owner so writers need no right on the outbox; UTC so timestamps
-- read the same whatever the writer's session zone.
create or replace function realtime.capture() returns trigger
language plpgsql security definer set search_path = pg_catalog, pg_temp set timezone = 'UTC' as $$
declare
    change_id bigint;
begin
    insert into realtime.outbox (schema_name, table_name, type, record, old_record)
    values (tg_table_schema, tg_table_name, tg_op,
            case when tg_op <> 'DELETE' then to_jsonb(new) end,
            case when tg_op <> 'INSERT' then to_jsonb(old) end)
    returning id into change_id;
    perform pg_notify('realtime_outbox', change_id::text);
    return null;
end
$$;

-- Gives every published table the capture trigger and takes it from tables
-- that left the publication.
create or replace function realtime.sync_capture() returns void
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    rel regclass;
begin
    for rel in
        select format('%I.%I', p.schemaname, p.tablename)::regclass
          from pg_publication_tables p
         where p.pubname = 'supabase_realtime'
           and not exists (select 1 from pg_trigger t
                            where t.tgname = 'realtime_capture'
                              and t.tgrelid = format('%I.%I', p.schemaname, p.tablename)::regclass)
    loop
        execute format('create trigger realtime_capture after insert or update or delete on %s'
                       ' for each row execute function realtime.capture()', rel);
    end loop;
    for rel in
        select t.tgrelid::regclass
          from pg_trigger t
         where t.tgname = 'realtime_capture'
           and not exists (select 1 from pg_publication_tables p
                            where p.pubname = 'supabase_realtime'
                              and format('%I.%I', p.schemaname, p.tablename)::regclass = t.tgrelid)
    loop
        execute format('drop trigger realtime_capture on %s', rel);
    end loop;
end
$$;

create or replace function realtime.on_publication_change() returns event_trigger
language plpgsql as $$
begin
    perform realtime.sync_capture();
end
$$;

drop event trigger if exists realtime_publication_change;
create event trigger realtime_publication_change on ddl_command_end
    when tag in ('CREATE PUBLICATION', 'ALTER PUBLICATION')
    execute function realtime.on_publication_change();

-- Runs `p_probe`, a query of one boolean about the row `p_row` ($1), once per
-- entry of `p_claims`, each time as that subscriber's role with its claims;
-- an error answers false. Called by the gateway as the superuser, in a
-- statement of its own or a transaction it rolls back.
--
-- The probe is prepared once per session and its plan kept: between
-- subscribers only the claims change, which the policies read when they run,
-- so a plan made for a role serves every subscriber of that role. (The
-- database plans again by itself when the role changes.) Entries of one role
-- should come together.
create or replace function realtime.probe_as_each(p_probe text, p_row jsonb, p_claims jsonb[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $$
declare
    prepared_name text := 'realtime_probe_' || md5(p_probe);
    run text;
    claims jsonb;
    visible boolean;
    result boolean[] := '{}';
begin
    run := format('execute %I(%L)', prepared_name, p_row);
    -- One subtransaction for all entries; only when a probe fails does each
    -- entry get its own, so that one failure answers false for that one alone.
    begin
        if not exists (select 1 from pg_prepared_statements p where p.name = prepared_name) then
            execute format('prepare %I (jsonb) as %s', prepared_name, p_probe);
        end if;
        foreach claims in array p_claims loop
            perform set_config('request.jwt.claims', claims::text, true);
            perform set_config('request.jwt.claim.sub', coalesce(claims ->> 'sub', ''), true);
            perform set_config('request.jwt.claim.role', coalesce(claims ->> 'role', ''), true);
            perform set_config('role', coalesce(claims ->> 'role', 'anon'), true);
            execute run into visible;
            result := result || coalesce(visible, false);
        end loop;
        perform set_config('role', 'none', true);
        return result;
    exception when others then
        result := '{}';
    end;
    foreach claims in array p_claims loop
        perform set_config('request.jwt.claims', claims::text, true);
        perform set_config('request.jwt.claim.sub', coalesce(claims ->> 'sub', ''), true);
        perform set_config('request.jwt.claim.role', coalesce(claims ->> 'role', ''), true);
        begin
            perform set_config('role', coalesce(claims ->> 'role', 'anon'), true);
            execute run into visible;
        exception when others then
            -- Denied, and told in the database's log (the claims stay out of it).
            raise log 'realtime: a visibility check as role % failed and answered false: % (%)',
                coalesce(claims ->> 'role', 'anon'), sqlerrm, sqlstate;
            visible := false;
        end;
        perform set_config('role', 'none', true);
        result := result || coalesce(visible, false);
    end loop;
    return result;
end
$$;
revoke all on function realtime.probe_as_each(text, jsonb, jsonb[]) from public;

-- Whether one statement may check many subscribers: it sets each one's
-- claims in turn, but a subquery the planner runs once per statement (from a
-- policy, or from a SQL function it inlines into one) would answer for the
-- first of them alone. Functions run on their own (PL/pgSQL, security
-- definer, with settings) start their statements afresh on every call.
create or replace function realtime.checks_together(p_table regclass)
returns boolean
language plpgsql stable set search_path = pg_catalog, pg_temp as $$
begin
    return not exists (
        select 1 from pg_policy p
         where p.polrelid = p_table and p.polcmd in ('r', '*')
           and (p.polqual::text like '%{SUBLINK %'
                or exists (select 1
                             from regexp_matches(p.polqual::text, ':(?:func|opfunc)id (\d+)', 'g') as m
                             join pg_proc f on f.oid = m[1]::oid
                             join pg_language l on l.oid = f.prolang
                            where l.lanname = 'sql' and not f.prosecdef and f.proconfig is null)));
end
$$;
revoke all on function realtime.checks_together(regclass) from public;

-- probe_as_each in one statement per run of entries with the same role, for
-- tables checks_together() admits. `p_probe` holds %s where the probe's row
-- test must also hold: that the claims in force are that entry's own, so
-- the probe's table is read again for every entry and never under another
-- entry's claims. A run whose statement fails is checked entry by entry.
create or replace function realtime.probe_together(p_probe text, p_row jsonb, p_claims jsonb[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp set plan_cache_mode = force_generic_plan as $$
declare
    together text := format(
        'select array_agg(coalesce(v.visible, false) order by c.ord), count(*)'
        '  from unnest($2) with ordinality as c(claims, ord)'
        '  cross join lateral (select set_config(''request.jwt.claims'', c.claims::text, true) as claims,'
        '      set_config(''request.jwt.claim.sub'', coalesce(c.claims ->> ''sub'', ''''), true) as sub,'
        '      set_config(''request.jwt.claim.role'', coalesce(c.claims ->> ''role'', ''''), true) as role'
        '    offset 0) s'
        '  cross join lateral (%s offset 0) as v(visible)',
        format(p_probe, '(current_setting(''request.jwt.claims'', true) = s.claims'
                        ' and current_setting(''request.jwt.claim.sub'', true) = s.sub'
                        ' and current_setting(''request.jwt.claim.role'', true) = s.role)'));
    prepared_name text := 'realtime_together_' || md5(together);
    total integer := coalesce(cardinality(p_claims), 0);
    first integer := 1;
    last integer;
    run_role text;
    flags boolean[];
    answered bigint;
    result boolean[] := '{}';
begin
    if not exists (select 1 from pg_prepared_statements p where p.name = prepared_name) then
        execute format('prepare %I (jsonb, jsonb[]) as %s', prepared_name, together);
    end if;
    while first <= total loop
        run_role := coalesce(p_claims[first] ->> 'role', 'anon');
        last := first;
        while last < total and coalesce(p_claims[last + 1] ->> 'role', 'anon') = run_role loop
            last := last + 1;
        end loop;
        begin
            perform set_config('role', run_role, true);
            execute format('execute %I(%L, %L)', prepared_name, p_row, p_claims[first:last]) into flags, answered;
            perform set_config('role', 'none', true);
            if answered <> last - first + 1 or cardinality(flags) <> answered then
                raise exception 'the probe answered for the wrong count';
            end if;
        exception when others then
            flags := realtime.probe_as_each(format(p_probe, 'true'), p_row, p_claims[first:last]);
        end;
        result := result || flags;
        first := last + 1;
    end loop;
    return result;
end
$$;
revoke all on function realtime.probe_together(text, jsonb, jsonb[]) from public;

-- The column whose channel decides who reads the table's rows, when the one
-- select policy that applies to the authenticated role is
-- "app.channel_visible(<column>)" (as on messages); otherwise null. Such
-- rows are then checked for all signed-in subscribers at once through
-- app.channel_viewers, the same rule in the form of a join.
create or replace function realtime.channel_policy_column(p_table regclass)
returns name
language plpgsql stable set search_path = pg_catalog, pg_temp as $$
declare
    matched text[];
    policies bigint;
begin
    select count(*), min(regexp_match(pg_get_expr(p.polqual, p.polrelid),
                                      '^app\.channel_visible\(([a-z_][a-z0-9_]*)\)$'))
      into policies, matched
      from pg_policy p
     where p.polrelid = p_table and p.polcmd in ('r', '*')
       and exists (select 1 from unnest(p.polroles) as r
                    where r = 0 or pg_has_role('authenticated', r, 'usage'));
    if policies <> 1 or matched is null
       or not exists (select 1 from pg_policy p where p.polrelid = p_table and p.polcmd in ('r', '*')
                         and p.polpermissive)
       or not exists (select 1 from pg_class c where c.oid = p_table and c.relrowsecurity)
       -- The policies bind the role only while it neither owns the table nor bypasses them.
       or exists (select 1 from pg_class c where c.oid = p_table and pg_has_role('authenticated', c.relowner, 'member'))
       or exists (select 1 from pg_roles r where r.rolname = 'authenticated' and r.rolbypassrls) then
        return null;
    end if;
    return (select a.attname from pg_attribute a
             where a.attrelid = p_table and a.attname = matched[1] and a.atttypid = 'uuid'::regtype
               and not a.attisdropped);
end
$$;
revoke all on function realtime.channel_policy_column(regclass) from public;

-- Which entries of `p_claims` are signed-in users, with what auth.uid()
-- reads of each (null for a sub that is no uuid: it finds nobody), and which
-- entries are of other roles.
create or replace function realtime.signed_in_of(p_claims jsonb[], out signed_in integer[], out auth_ids uuid[],
                                                 out others integer[])
language plpgsql stable set search_path = pg_catalog, pg_temp as $$
declare
    subs text[];
begin
    select coalesce(array_agg(e.ord::integer order by e.ord) filter (where e.signed_in), '{}'),
           coalesce(array_agg(e.sub order by e.ord) filter (where e.signed_in), '{}'),
           coalesce(array_agg(e.ord::integer order by e.ord) filter (where not e.signed_in), '{}')
      into signed_in, subs, others
      from unnest(p_claims) with ordinality as c(claims, ord)
     cross join lateral (select c.ord, nullif(c.claims ->> 'sub', '') as sub,
                                coalesce(c.claims ->> 'role', 'anon') = 'authenticated' as signed_in) e;
    -- One try for all: try_uuid's subtransaction only when one fails.
    begin
        auth_ids := subs::uuid[];
    exception when invalid_text_representation then
        auth_ids := array(select app.try_uuid(sub) from unnest(subs) with ordinality as t(sub, ord) order by ord);
    end;
end
$$;
revoke all on function realtime.signed_in_of(jsonb[]) from public;

-- Which of several subscribers may SELECT a stored row, found by its
-- primary-key values in `p_key`, so that the table's policies decide. One flag
-- per entry of `p_claims`. The key is compared as its columns' types read it
-- from text: a probe with no row to build runs faster for every subscriber.
create or replace function realtime.visible_to(p_table regclass, p_key jsonb, p_claims jsonb[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    key_match text;
    probe text;
    channel_column name;
    channel uuid;
    stored bigint;
    signed_in integer[] := '{}';
    auth_ids uuid[] := '{}';
    others integer[] := '{}';
    flags boolean[];
    result boolean[];
begin
    select string_agg(format('t.%1$I = ($1 ->> %1$L)::%2$s', a.attname, format_type(a.atttypid, a.atttypmod)),
                      ' and ')
      into key_match
      from pg_index i
      join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = p_table and i.indisprimary;
    if key_match is null then
        raise exception 'table % has no primary key', p_table;
    end if;
    -- The probe keeps one %s for probe_together's test; a % in a name stays itself.
    probe := format('select exists (select 1 from %s t where %s and %%s)', replace(p_table::text, '%', '%%'),
                    replace(key_match, '%', '%%'));
    channel_column := realtime.channel_policy_column(p_table);
    -- The probe reads the key as the subscriber, which fails without that right.
    if channel_column is not null
       and not exists (select 1 from pg_index i join pg_attribute a on a.attrelid = i.indrelid
                        where i.indrelid = p_table and i.indisprimary and a.attnum = any (i.indkey)
                          and not has_column_privilege('authenticated', p_table, a.attnum, 'select')) then
        select * into signed_in, auth_ids, others from realtime.signed_in_of(p_claims);
    end if;
    if cardinality(signed_in) = 0 then
        if realtime.checks_together(p_table) then
            return realtime.probe_together(probe, p_key, p_claims);
        end if;
        return realtime.probe_as_each(format(probe, 'true'), p_key, p_claims);
    end if;

    result := array_fill(false, array[cardinality(p_claims)]);
    execute format('select t.%I from %s t where %s', channel_column, p_table, key_match) into channel using p_key;
    get diagnostics stored = row_count;
    if stored = 0 then
        return result; -- gone: nobody reads it
    end if;
    flags := app.channel_viewers(channel, auth_ids);
    if cardinality(others) = 0 then
        return flags;
    end if;
    for i in 1 .. cardinality(signed_in) loop
        result[signed_in[i]] := flags[i];
    end loop;
    flags := realtime.visible_to(p_table, p_key, array(select p_claims[o] from unnest(others) as o));
    for i in 1 .. cardinality(others) loop
        result[others[i]] := flags[i];
    end loop;
    return result;
end
$$;
revoke all on function realtime.visible_to(regclass, jsonb, jsonb[]) from public;

-- visible_to's answer for signed-in subscribers given by their subs (one
-- that is no uuid finds nobody), for a table read under the channel rule
-- alone; null when it is not, and the claims must decide. The gateway knows
-- its subscribers' subs: no claims to parse for each.
create or replace function realtime.channel_visible_to(p_table regclass, p_key jsonb, p_subs text[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    key_match text;
    channel_column name := realtime.channel_policy_column(p_table);
    channel uuid;
    stored bigint;
    auth_ids uuid[];
begin
    if channel_column is null
       or exists (select 1 from pg_index i join pg_attribute a on a.attrelid = i.indrelid
                   where i.indrelid = p_table and i.indisprimary and a.attnum = any (i.indkey)
                     and not has_column_privilege('authenticated', p_table, a.attnum, 'select')) then
        return null;
    end if;
    select string_agg(format('t.%1$I = ($1 ->> %1$L)::%2$s', a.attname, format_type(a.atttypid, a.atttypmod)),
                      ' and ')
      into key_match
      from pg_index i
      join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
     where i.indrelid = p_table and i.indisprimary;
    execute format('select t.%I from %s t where %s', channel_column, p_table, key_match) into channel using p_key;
    get diagnostics stored = row_count;
    if stored = 0 then
        return array_fill(false, array[coalesce(cardinality(p_subs), 0)]); -- gone: nobody reads it
    end if;
    -- As signed_in_of reads them: one try for all, try_uuid's subtransaction only when one fails.
    begin
        auth_ids := array(select nullif(sub, '') from unnest(p_subs) with ordinality as t(sub, ord) order by ord)::uuid[];
    exception when invalid_text_representation then
        auth_ids := array(select app.try_uuid(nullif(sub, '')) from unnest(p_subs) with ordinality as t(sub, ord)
                           order by ord);
    end;
    return app.channel_viewers(channel, auth_ids);
end
$$;
revoke all on function realtime.channel_visible_to(regclass, jsonb, text[]) from public;

-- Which of several subscribers could SELECT a row that is gone, given its old
-- values in `p_old`: the table's select policies that apply to each one's role
-- are run on those values, as the database would run them on the row.
create or replace function realtime.was_visible_to(p_table regclass, p_old jsonb, p_claims jsonb[])
returns boolean[]
language plpgsql set search_path = pg_catalog, pg_temp as $$
declare
    permissive text;
    restrictive text;
    channel_column name := realtime.channel_policy_column(p_table);
    channel uuid;
    signed_in integer[] := '{}';
    auth_ids uuid[];
    others integer[];
    flags boolean[];
    result boolean[];
begin
    -- Under the channel rule alone, the signed-in are answered by the join on
    -- the old row's channel, as visible_to answers for a stored row.
    if channel_column is not null and has_any_column_privilege('authenticated', p_table, 'select') then
        select * into signed_in, auth_ids, others from realtime.signed_in_of(p_claims);
    end if;
    if cardinality(signed_in) > 0 then
        result := array_fill(false, array[cardinality(p_claims)]);
        begin
            channel := (p_old ->> channel_column)::uuid;
        exception when invalid_text_representation then
            return result; -- no row the policies would let anyone read
        end;
        flags := app.channel_viewers(channel, auth_ids);
        for i in 1 .. cardinality(signed_in) loop
            result[signed_in[i]] := flags[i];
        end loop;
        if cardinality(others) > 0 then
            flags := realtime.was_visible_to(p_table, p_old, array(select p_claims[o] from unnest(others) as o));
            for i in 1 .. cardinality(others) loop
                result[others[i]] := flags[i];
            end loop;
        end if;
        return result;
    end if;
    -- A policy's expression is guarded by a test of its roles, so that one
    -- meant for other roles is never evaluated.
    select coalesce(string_agg(guarded, ' or ') filter (where p.polpermissive), 'false'),
           coalesce(string_agg(guarded, ' and ') filter (where not p.polpermissive), 'true')
      into permissive, restrictive
      from pg_policy p
     cross join lateral (
         select format('(case when %s then coalesce((%s), false) else %s end)',
                       case when 0::oid = any (p.polroles) then 'true'
                            else (select string_agg(format('pg_has_role(%s::oid, ''usage'')', r), ' or ')
                                    from unnest(p.polroles) as r) end,
                       coalesce(pg_get_expr(p.polqual, p.polrelid), 'false'),
                       case when p.polpermissive then 'false' else 'true' end) as guarded) g
     where p.polrelid = p_table and p.polcmd in ('r', '*');
    return realtime.probe_as_each(
        format('select case when not has_any_column_privilege(%1$s::oid, ''select'') then false'
               '            when not row_security_active(%1$s::oid) then true'
               '            else (%3$s) and (%4$s) end'
               '  from jsonb_populate_record(null::%2$s, $1) as %5$I',
               p_table::oid, p_table, permissive, restrictive,
               (select relname from pg_class where oid = p_table)),
        p_old, p_claims);
end
$$;
revoke all on function realtime.was_visible_to(regclass, jsonb, jsonb[]) from public;
